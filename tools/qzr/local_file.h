// The tool's own look at the files it hands to the library: opened without
// blocking, and, when the library refuses one, the reason as far as this
// process can tell it.
#pragma once

#include <cstddef>
#include <string>

namespace qzr::cli {

// An existing regular file, opened for reading: a named pipe or a device in
// its place is refused at once, without blocking. The descriptor, or -1
// with errno set (EINVAL for a file that is not a regular one).
int OpenRegularFile(const std::string& path);

// The longest path the library opens.
constexpr size_t kLongestLibraryPath = 259;

// Why the library may have refused to open `path` for reading: its length
// beyond `longest`, a missing file, a directory, no permission, an empty
// file; or `otherwise` when none of these is the case.
std::string WhyNotReadable(const std::string& path, const std::string& otherwise, size_t longest = kLongestLibraryPath);

}  // namespace qzr::cli
