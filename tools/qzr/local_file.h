// The tool's own look at the files it hands to the library: opened without
// blocking, and, when the library refuses one, the reason as far as this
// process can tell it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qzr::cli {

// An existing regular file, opened for reading: a named pipe or a device in
// its place is refused at once, without blocking. The descriptor, or -1
// with errno set (EINVAL for a file that is not a regular one).
int OpenRegularFile(const std::string& path);

// The whole of a regular file of at most `limit` bytes, read without
// blocking on a pipe or a device. False when there is no such file; throws
// a Failure for anything else that keeps it from being read.
bool ReadSmallFileIfThere(const std::string& path, int64_t limit, std::string& text);
// The same, for a file that must be there.
std::string ReadSmallFile(const std::string& path, int64_t limit);

// The longest path the library opens.
constexpr size_t kLongestLibraryPath = 259;

// Why the library may have refused to open `path` for reading: its length
// beyond `longest`, a missing file, a directory, no permission, an empty
// file; or `otherwise` when none of these is the case.
std::string WhyNotReadable(const std::string& path, const std::string& otherwise, size_t longest = kLongestLibraryPath);

}  // namespace qzr::cli
