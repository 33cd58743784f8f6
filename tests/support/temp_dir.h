// A fresh folder of the test's own under the system's temporary folder,
// removed with everything in it when the test ends. The name is random and
// taken only if no one has it yet, so that suites of any build may run side
// by side on one machine (and in one wine prefix).
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace qzr::test {

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

class TempDir {
public:
    TempDir() {
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        std::mt19937_64 random(Seed());
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::filesystem::path candidate = base / ("qzr-" + Name(random));
            std::error_code ec;
            // Creating it is what claims it: false when it is someone else's.
            if (std::filesystem::create_directory(candidate, ec)) {
                path_ = candidate;
                return;
            }
        }
        throw std::runtime_error("no fresh folder under " + base.string());
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The folder's name as text.
    std::string Path() const { return path_.string(); }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    // A copy of a file here. The library opens files without sharing, so
    // tests that run side by side must not read one fixture at once.
    std::string CopyOf(const std::string& file) const {
        const std::string copy = File(std::filesystem::path(file).filename().string());
        WriteText(copy, ReadText(file));
        return copy;
    }
    // The names of the entries, sorted.
    std::vector<std::string> Entries() const { return EntriesOf(path_); }
    static std::vector<std::string> EntriesOf(const std::filesystem::path& directory) {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(directory))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    // Different in every process and for every folder of one process, even
    // where the system's random device is weak.
    static uint64_t Seed() {
        static std::atomic<uint64_t> made{0};
        uint64_t seed = std::random_device{}();
        seed = seed << 32 ^ std::random_device{}();
        seed ^= static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
        return seed ^ (made.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    }
    static std::string Name(std::mt19937_64& random) {
        static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::string name;
        for (int i = 0; i < 12; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
        return name;
    }

    std::filesystem::path path_;
};

}  // namespace qzr::test

// The command-line tool's tests live in a namespace of their own.
namespace qzr::cli::test {
using qzr::test::ReadText;
using qzr::test::TempDir;
using qzr::test::WriteText;
}  // namespace qzr::cli::test
