// Files opened without sharing, and the look-up by FindFirstFile.
#include <windows.h>

#include "platform/platform.h"

namespace qzr::platform {
namespace {
HANDLE H(FileHandle f) { return reinterpret_cast<HANDLE>(f); }
// Files on a disk only: a pipe, a console or another device (NUL, COM1) is
// refused as soon as it is open.
FileHandle DiskFile(HANDLE h) {
    // Win32's failure value becomes kNoFile here, so callers have one value to test for.
    if (h == INVALID_HANDLE_VALUE) return kNoFile;
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return kNoFile;
    }
    return reinterpret_cast<FileHandle>(h);
}
}  // namespace

FileHandle OpenForRead(const char* path) {
    if (!path) return kNoFile;
    // Share mode 0: the open fails while the file is open elsewhere, and others are kept out until
    // CloseFile.
    return DiskFile(CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

FileHandle CreateForWrite(const char* path) {
    if (!path) return kNoFile;
    // CREATE_ALWAYS empties a file that is already there.
    return DiskFile(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Reads until length bytes are in or the file ends, so a result below length means end of file. An
// error gives -1 even if earlier chunks were read.
int64_t ReadFile(FileHandle file, void* buffer, size_t length) {
    size_t done = 0;
    auto* p = static_cast<char*>(buffer);
    while (done < length) {
        // The system counts in 32 bits: a length of 4 GiB would be cut to 0, so it is read as four
        // chunks of 1 GiB.
        DWORD chunk = static_cast<DWORD>(length - done > 0x40000000u ? 0x40000000u : length - done);
        DWORD got = 0;
        if (!::ReadFile(H(file), p + done, chunk, &got, nullptr)) return -1;
        // A successful read of no bytes is the end of the file.
        if (got == 0) break;
        done += got;
    }
    return static_cast<int64_t>(done);
}

int64_t WriteFile(FileHandle file, const void* buffer, size_t length) {
    size_t done = 0;
    const auto* p = static_cast<const char*>(buffer);
    while (done < length) {
        DWORD chunk = static_cast<DWORD>(length - done > 0x40000000u ? 0x40000000u : length - done);
        DWORD put = 0;
        // A write that succeeds but takes nothing counts as a failure; otherwise the loop would
        // never end.
        if (!::WriteFile(H(file), p + done, chunk, &put, nullptr) || put == 0) return -1;
        done += put;
    }
    return static_cast<int64_t>(done);
}

int64_t FileSize(FileHandle file) {
    if (GetFileType(H(file)) != FILE_TYPE_DISK) return -1;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(H(file), &size)) return -1;
    return size.QuadPart;
}

bool FlushFile(FileHandle file) { return FlushFileBuffers(H(file)) != 0; }

void CloseFile(FileHandle file) {
    if (file != kNoFile) CloseHandle(H(file));
}

bool RenameOver(const char* from, const char* to) {
    // Replaces an existing target and returns only once the move has reached the disk. Copying is
    // not allowed for, so a move to another volume fails.
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool RemoveFile(const char* path) { return DeleteFileA(path) != 0; }

// The system's search takes wildcards, so a name with * or ? answers for the first entry that
// matches.
EntryKind FindFirstEntry(const char* name) {
    if (!name) return EntryKind::None;
    WIN32_FIND_DATAA data{};
    HANDLE h = FindFirstFileA(name, &data);
    if (h == INVALID_HANDLE_VALUE) return EntryKind::None;
    // Only the first match is wanted, and its attributes are already in data.
    FindClose(h);
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Directory : EntryKind::File;
}

}  // namespace qzr::platform
