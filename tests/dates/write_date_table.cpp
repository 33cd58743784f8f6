// Writes the reference checksums of the date table: run on Linux, where the
// conversion is our own, and commit the file.
//
//   qzr_write_date_table tests/data/date_table.bin
#include <cstdio>
#include <fstream>

#include "support/date_table.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qzr_write_date_table FILE\n");
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    for (const qzr::test::DateRow& row : qzr::test::DateTableInputs()) {
        uint32_t sum = qzr::test::DateRowChecksum(row);
        const char le[4] = {static_cast<char>(sum), static_cast<char>(sum >> 8), static_cast<char>(sum >> 16),
                            static_cast<char>(sum >> 24)};
        out.write(le, sizeof le);
    }
    return out ? 0 : 1;
}
