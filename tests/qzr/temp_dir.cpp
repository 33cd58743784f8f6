/*
 * Creates a uniquely named directory, copies files into it byte for byte, and deletes the whole
 * tree on destruction.
 */
#include "temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qzr::cli::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qzr-cli-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so `pattern` must be a writable buffer and afterwards
    // holds the real path.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary directory");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload does not throw on a failed removal; an exception leaving a
    // destructor would end the process.
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::CopyOf(const std::string& path) const {
    const std::string copy = File(std::filesystem::path(path).filename().string());
    WriteText(copy, ReadText(path));
    return copy;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace qzr::cli::test
