// A directory of the test's own under the system's temporary directory,
// removed with everything in it when the test ends.
#pragma once

#include <string>

namespace qzr::cli::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    // A copy of a file here. The library opens files without sharing, so
    // tests that run side by side must not read one fixture at once.
    std::string CopyOf(const std::string& path) const;

private:
    std::string path_;
};

std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);

}  // namespace qzr::cli::test
