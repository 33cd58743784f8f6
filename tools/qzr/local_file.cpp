/*
 * Reads small files whole into memory and words the reasons when a file cannot be read. Reading
 * goes through OpenRegularFile, which reports failure through errno; ReadSmallFileIfThere turns
 * that into false for a missing file or a Failure for the rest, and ReadSmallFile makes the
 * missing file a Failure too. WhyNotReadable stands apart: it opens nothing and only inspects the
 * path.
 */
#include "local_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "errors.h"
#include "portable.h"

namespace qzr::cli {

// O_NONBLOCK keeps the open from hanging on a named pipe that has no writer; the type is then
// checked on the descriptor, so a path swapped meanwhile cannot mislead it. The caller closes the
// descriptor.
int OpenRegularFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_BINARY);
    if (fd < 0) return -1;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = S_ISREG(info.st_mode) ? errno : EINVAL;
        close(fd);
        // Set after close, which may change errno itself.
        errno = error;
        return -1;
    }
    return fd;
}

// A false return leaves `text` as it was.
bool ReadSmallFileIfThere(const std::string& path, int64_t limit, std::string& text) {
    const int fd = OpenRegularFile(path);
    if (fd < 0) {
        if (errno == ENOENT) return false;
        if (errno == EINVAL) throw Failure(fmt::format("{} is not a regular file", path));
        throw Failure(fmt::format("cannot read {}: {}", path, std::strerror(errno)));
    }
    // Closes the descriptor on the throws below as well as on return.
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    struct stat info {};
    if (fstat(fd, &info) != 0) throw Failure(fmt::format("cannot read {}: {}", path, std::strerror(errno)));
    if (info.st_size > limit)
        throw Failure(fmt::format("{} is larger than the {} bytes such a file may have", path, limit));
    text.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0) return true;
        // The handlers of CatchInterruptions are set without SA_RESTART, so a noted signal can cut
        // a read short.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Failure(fmt::format("cannot read {}: {}", path, std::strerror(errno)));
        text.append(buffer, static_cast<size_t>(n));
        // The size checked above may be outdated by now; with a limit of 100, 100 bytes pass and
        // 101 throw.
        if (static_cast<int64_t>(text.size()) > limit) throw Failure(fmt::format("{} grew while it was read", path));
    }
}

std::string ReadSmallFile(const std::string& path, int64_t limit) {
    std::string text;
    if (!ReadSmallFileIfThere(path, limit, text))
        throw Failure(fmt::format("cannot read {}: there is no such file", path));
    return text;
}

std::string WhyNotReadable(const std::string& path, const std::string& otherwise, size_t longest) {
    if (path.size() > longest)
        return fmt::format(
            "its path has {} characters, and the library opens none longer than {}: give a shorter "
            "one, relative to the current directory or through a link",
            path.size(), longest);
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return "there is no such file";
        return std::strerror(errno);
    }
    // stat follows links, so a link is judged by its target.
    if (S_ISDIR(info.st_mode)) return "it is a directory";
    if (!S_ISREG(info.st_mode)) return "it is not a regular file (a named pipe or a device?)";
    if (access(path.c_str(), R_OK) != 0) return "this user may not read it";
    if (info.st_size == 0) return "it is empty";
    return otherwise;
}

}  // namespace qzr::cli
