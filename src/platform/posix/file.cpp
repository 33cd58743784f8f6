// Files without sharing: an exclusive, non-blocking advisory lock stands in
// for the share mode 0 of other systems.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/platform.h"

namespace qzr::platform {
namespace {
// Regular files only. The open does not wait: a named pipe would block it
// until a peer came, and a device may never answer. The descriptor goes
// back to blocking once it is known to be a file.
FileHandle OpenLocked(const char* path, int flags) {
    if (!path) return kNoFile;
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return kNoFile;
    struct stat st {};
    int fileFlags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fileFlags < 0 ||
        ::fcntl(fd, F_SETFL, fileFlags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        errno = EINVAL;
        return kNoFile;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return kNoFile;
    }
    return fd;
}
}  // namespace

FileHandle OpenForRead(const char* path) { return OpenLocked(path, O_RDONLY); }

// Truncated only once the lock is ours: a file that someone else holds
// stays whole.
FileHandle CreateForWrite(const char* path) {
    FileHandle fd = OpenLocked(path, O_WRONLY | O_CREAT);
    if (fd != kNoFile && ::ftruncate(static_cast<int>(fd), 0) != 0) {
        ::close(static_cast<int>(fd));
        return kNoFile;
    }
    return fd;
}

int64_t ReadFile(FileHandle file, void* buffer, size_t length) {
    size_t done = 0;
    auto* p = static_cast<char*>(buffer);
    while (done < length) {
        ssize_t n = ::read(static_cast<int>(file), p + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

int64_t WriteFile(FileHandle file, const void* buffer, size_t length) {
    size_t done = 0;
    const auto* p = static_cast<const char*>(buffer);
    while (done < length) {
        ssize_t n = ::write(static_cast<int>(file), p + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

int64_t FileSize(FileHandle file) {
    struct stat st {};
    if (::fstat(static_cast<int>(file), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool FlushFile(FileHandle file) { return ::fsync(static_cast<int>(file)) == 0; }

void CloseFile(FileHandle file) {
    if (file != kNoFile) ::close(static_cast<int>(file));
}

// rename() alone would replace a file that another opener holds under the
// lock above; the lock is taken on the old file for the moment of the swap.
bool RenameOver(const char* from, const char* to) {
    if (!from || !to) return false;
    FileHandle old = OpenLocked(to, O_WRONLY);
    if (old == kNoFile && errno != ENOENT) return false;
    bool renamed = std::rename(from, to) == 0;
    if (old != kNoFile) ::close(static_cast<int>(old));
    return renamed;
}

bool RemoveFile(const char* path) { return ::unlink(path) == 0; }

EntryKind FindFirstEntry(const char* name) {
    struct stat st {};
    if (!name || ::stat(name, &st) != 0) return EntryKind::None;
    return S_ISDIR(st.st_mode) ? EntryKind::Directory : EntryKind::File;
}

}  // namespace qzr::platform
