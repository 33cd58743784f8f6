// The services that the library takes from the operating system. Everything
// above this header is portable; src/platform/win32 and src/platform/posix
// each implement it once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qzr::platform {

// ---- Memory ---------------------------------------------------------------
// A zero-filled block for the download buffer. Large blocks must cost no
// touched memory until they are written.
struct MemBlock {
    void* handle = nullptr;   // the OS handle (an HGLOBAL on Windows)
    uint8_t* data = nullptr;  // the locked address
    size_t size = 0;
};
// False when the memory cannot be had; `out` is then empty.
bool AllocZeroedBlock(size_t size, MemBlock& out);
void FreeBlock(MemBlock& block);
// Tests refuse block allocations on cue: `refuse(context, size)` true fails
// it; `refuseText`, when set, does the same for text results.
struct AllocSeam {
    bool (*refuse)(void* context, size_t size) = nullptr;
    void* context = nullptr;
    bool (*refuseText)(void* context, size_t length) = nullptr;
};
// Null restores the system's allocation.
void SetAllocSeam(const AllocSeam* seam);

// ---- Dates ------------------------------------------------------------------
// Calendar fields as the OLE Automation conversions use them.
struct DateFields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int dayOfWeek = 0;  // 0 = Sunday; filled by DateToFields only
};
// Fields to an OLE Automation date; false when they form no such date.
bool FieldsToDate(const DateFields& fields, double& date);
// OLE Automation date to fields, rounded to the second; false when outside
// the years 100 to 9999.
bool DateToFields(double date, DateFields& fields);

// ---- Text ---------------------------------------------------------------------
// A wide (UTF-16) string owned by whoever holds the handle: an automation
// string on Windows, a heap string of our own elsewhere.
using WideHandle = void*;
WideHandle AllocWide(const char16_t* text, size_t length);
// False when the seam refuses a text result of `length` characters; text
// results held in other forms ask it too, so tests reach every one.
bool TextMayBeHad(size_t length);
void FreeWide(WideHandle handle);
const char16_t* WideData(WideHandle handle);
size_t WideLength(WideHandle handle);
// 8-bit text of the exported boundary (the thread's ANSI code page on
// Windows, UTF-8 elsewhere) to and from UTF-16. Unrepresentable characters
// become the default character; invalid input becomes replacement
// characters. The length excludes any terminating NUL.
std::u16string AnsiToWide(const char* text, size_t length);
std::string WideToAnsi(const char16_t* text, size_t length);
// Whether the 8-bit text of the boundary is UTF-8 (else a code page).
constexpr bool kBoundaryTextIsUtf8 =
#ifdef _WIN32
    false;
#else
    true;
#endif

// ---- Debug output ---------------------------------------------------------
void DebugOutput(const char* text);

// ---- Files ---------------------------------------------------------------------
using FileHandle = intptr_t;
constexpr FileHandle kNoFile = -1;
// Existing file for reading, without sharing: kNoFile when it cannot be had.
// Both opens take regular files only and never wait: a named pipe, a
// directory or a device gives kNoFile at once.
FileHandle OpenForRead(const char* path);
// New or truncated file for writing, without sharing.
FileHandle CreateForWrite(const char* path);
// Bytes read or written, or -1 on failure.
int64_t ReadFile(FileHandle file, void* buffer, size_t length);
int64_t WriteFile(FileHandle file, const void* buffer, size_t length);
// File size, or -1 for a handle that has none (a directory, a device).
int64_t FileSize(FileHandle file);
bool FlushFile(FileHandle file);
void CloseFile(FileHandle file);
// Replace `to` with `from` in one step. Fails, leaving both, where `to`
// exists and could not be opened for writing without sharing (held by
// another opener, or read-only), as a write into it would have failed.
bool RenameOver(const char* from, const char* to);
bool RemoveFile(const char* path);
// The first file-system entry that matches `name`.
enum class EntryKind { None, File, Directory };
EntryKind FindFirstEntry(const char* name);
constexpr char kPathSeparator =
#ifdef _WIN32
    '\\';
#else
    '/';
#endif

// ---- Local time and pause ----------------------------------------------
// Goes through the clock seam below, so tests never wait in real time.
DateFields LocalNow();
void SleepMs(uint32_t milliseconds);

// What the system clock and sleep do, and what a test puts in their place.
struct ClockSeam {
    DateFields (*now)(void* context) = nullptr;
    void (*sleep)(void* context, uint32_t milliseconds) = nullptr;
    void* context = nullptr;
};
// Null restores the system's clock.
void SetClockSeam(const ClockSeam* seam);
// Catches debug output for tests; null restores the system's.
using DebugSink = void (*)(void* context, const char* text);
void SetDebugSink(DebugSink sink, void* context);

// The system's own, behind the seams (one per OS).
bool SystemAllocZeroedBlock(size_t size, MemBlock& out);
WideHandle SystemAllocWide(const char16_t* text, size_t length);
DateFields SystemLocalNow();
void SystemSleepMs(uint32_t milliseconds);
void SystemDebugOutput(const char* text);

}  // namespace qzr::platform
