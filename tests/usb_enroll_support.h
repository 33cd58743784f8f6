// Shared by the enrollment-file tests: hand-made enrollment files, and the
// folder of each test (support/temp_dir.h).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace qzr::test {

// A path that cannot be opened gives an empty vector, the same as an empty file, because the
// stream iterators meet their end at once. Binary mode keeps CR LF pairs and control bytes as they
// are.
inline std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Low byte first, into bytes that must already exist, since the vector is not grown: 0x2001 at 4
// stores 01 at 4 and 20 at 5.
inline void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A template block (816 bytes) or backup-12 block (17520) as a host holds it.
inline std::vector<uint8_t> EnrollBlock(size_t size, int32_t enrollNumber, uint16_t kind, uint8_t fill,
                                        uint16_t indexWord = 0) {
    std::vector<uint8_t> b(size, fill);
    Put32(b, 0, static_cast<uint32_t>(enrollNumber));
    Put16(b, 4, kind);
    // The larger block ignores `indexWord` and keeps `fill` in bytes 6 and 7.
    if (size == 816) Put16(b, 6, indexWord);
    return b;
}

// One user block of a hand-made file; every field may be spoiled.
struct FileUser {
    int32_t enrollNumber = 9;
    int32_t ordinal = 1;
    uint16_t mark = 1;
    // Spoils only the stored field: the user block still takes 232 bytes. The two sizes below also
    // set how many bytes are laid down.
    uint16_t blockSize = 232;
    uint16_t templateSize = 816;
    uint16_t backup12Size = 17520;
    int32_t value10 = 0, value11 = 0;
    // Number n has its offset slot at 36 + 4n, so 0 to 48 fit in the 232 bytes.
    std::vector<int> templates;  // present templates, ascending
    bool backup12 = false;
    int indexWordShift = 1;         // the file counts templates from 1
    int32_t blockEnrollNumber = 0;  // 0: the user's own number
};

inline std::vector<uint8_t> UserBlock(const FileUser& u) {
    std::vector<uint8_t> b(232);
    Put16(b, 0, u.mark);
    Put16(b, 2, u.blockSize);
    Put32(b, 4, static_cast<uint32_t>(u.ordinal));
    Put16(b, 8, u.templateSize);
    Put16(b, 10, u.backup12Size);
    Put32(b, 12, static_cast<uint32_t>(u.enrollNumber));
    Put32(b, 12 + 12, static_cast<uint32_t>(u.value10));
    Put32(b, 12 + 16, static_cast<uint32_t>(u.value11));
    int32_t owner = u.blockEnrollNumber ? u.blockEnrollNumber : u.enrollNumber;
    // Offsets count from the start of this user's block, not of the file. Templates 0 and 3 plus a
    // backup 12, at default sizes, lie at 232, 1048 and 1864; absent templates keep offset 0.
    uint32_t offset = 232;
    for (int n : u.templates) {
        Put32(b, 12 + 24 + 4 * n, offset);
        offset += u.templateSize;
        std::vector<uint8_t> t =
            EnrollBlock(816, owner, 1, static_cast<uint8_t>(0x10 + n), static_cast<uint16_t>(n + u.indexWordShift));
        // Building at full size first lets a spoiled size cut the block short or pad it with
        // zeros.
        t.resize(u.templateSize);
        b.insert(b.end(), t.begin(), t.end());
    }
    if (u.backup12) {
        Put32(b, 12 + 20, offset);
        std::vector<uint8_t> t = EnrollBlock(17520, owner, 0x2001, 0x77);
        t.resize(u.backup12Size);
        b.insert(b.end(), t.begin(), t.end());
    }
    return b;
}

// `userCount` is stored as given, so it may disagree with the number of blocks that follow.
inline std::vector<uint8_t> EnrollFile(int32_t userCount, const std::vector<FileUser>& users) {
    std::vector<uint8_t> b(4);
    Put32(b, 0, static_cast<uint32_t>(userCount));
    for (const FileUser& u : users) {
        std::vector<uint8_t> block = UserBlock(u);
        b.insert(b.end(), block.begin(), block.end());
    }
    return b;
}

}  // namespace qzr::test
