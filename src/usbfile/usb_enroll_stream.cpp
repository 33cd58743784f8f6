/*
 * Moves file data through a one-chunk buffer in each direction, and hands large pieces straight to
 * the system when that buffer is empty. A writer is used as Open, any number of Write calls, then
 * Commit; file_ shows whether a temporary file is open, and so whether Discard has one to remove.
 * A failed write sets failed_, which turns later writes into no-ops and makes Commit discard the
 * file. The destructor discards too, so a writer dropped before Commit leaves the target alone.
 */
#include "usbfile/usb_enroll_stream.h"

#include <cstring>

namespace qzr::usbfile {
namespace {
// Large enough that a 260 MB file takes a few hundred system calls, small
// enough to stay in cache.
constexpr size_t kChunk = 1 << 20;

// A free name of the target's length beside it: the end of the file name
// becomes "~" or "~0" to "~9". Keeping the length keeps the name within
// the limits that the target met.
std::string TempPathBeside(const std::string& target) {
    static const char* const kEndings[] = {"~", "~0", "~1", "~2", "~3", "~4", "~5", "~6", "~7", "~8", "~9"};
    const char separators[] = {platform::kPathSeparator, '/', '\0'};
    size_t cut = target.find_last_of(separators);
    size_t nameLength = cut == std::string::npos ? target.size() : target.size() - cut - 1;
    // For "usb/QZRUser.dat" the tries run "usb/QZRUser.da~", "usb/QZRUser.d~0" and so on. A file
    // name shorter than the ending skips it, since the cut would reach into the directory part.
    for (const char* ending : kEndings) {
        size_t n = std::strlen(ending);
        if (nameLength < n) continue;
        std::string candidate = target.substr(0, target.size() - n) + ending;
        // A target already named "data~" is its own first candidate; while it does not exist yet,
        // only the comparison rules it out.
        if (candidate != target && platform::FindFirstEntry(candidate.c_str()) == platform::EntryKind::None)
            return candidate;
    }
    return {};
}
}  // namespace

FileSource::FileSource(const char* path) : file_(platform::OpenForRead(path)) {}

FileSource::~FileSource() { platform::CloseFile(file_); }

size_t FileSource::Read(uint8_t* out, size_t length) {
    size_t done = 0;
    while (done < length) {
        if (at_ == end_) {
            if (ended_) break;
            size_t want = length - done;
            if (want >= kChunk) {
                // Large pieces go straight to their place.
                int64_t got = platform::ReadFile(file_, out + done, want);
                size_t n = got > 0 ? static_cast<size_t>(got) : 0;
                done += n;
                // A short read counts as the end of the file, and so does a failed one: the caller
                // just gets a count below what it asked for.
                if (n < want) ended_ = true;
                continue;
            }
            if (buffer_.empty()) buffer_.resize(kChunk);
            int64_t got = platform::ReadFile(file_, buffer_.data(), buffer_.size());
            at_ = 0;
            end_ = got > 0 ? static_cast<size_t>(got) : 0;
            if (end_ < buffer_.size()) ended_ = true;
            if (end_ == 0) break;
        }
        size_t n = end_ - at_ < length - done ? end_ - at_ : length - done;
        std::memcpy(out + done, buffer_.data() + at_, n);
        at_ += n;
        done += n;
    }
    return done;
}

ReplacingFileWriter::ReplacingFileWriter(std::string target) : target_(std::move(target)) {}

ReplacingFileWriter::~ReplacingFileWriter() { Discard(); }

bool ReplacingFileWriter::Open() {
    temp_ = TempPathBeside(target_);
    if (temp_.empty()) return false;
    file_ = platform::CreateForWrite(temp_.c_str());
    if (file_ == platform::kNoFile) return false;
    // A name that the system takes for a device is no file to replace.
    if (platform::FileSize(file_) < 0) {
        // Resetting file_ keeps Discard from removing the name of a device.
        platform::CloseFile(file_);
        file_ = platform::kNoFile;
        return false;
    }
    buffer_.resize(kChunk);
    return true;
}

void ReplacingFileWriter::Write(const void* data, size_t length) {
    if (failed_ || file_ == platform::kNoFile) return;
    const auto* p = static_cast<const uint8_t*>(data);
    while (length) {
        // Data may bypass the buffer only while it is empty, or it would overtake bytes still
        // waiting there.
        if (used_ == 0 && length >= buffer_.size()) {
            failed_ = platform::WriteFile(file_, p, length) != static_cast<int64_t>(length);
            return;
        }
        size_t n = buffer_.size() - used_ < length ? buffer_.size() - used_ : length;
        std::memcpy(buffer_.data() + used_, p, n);
        used_ += n;
        p += n;
        length -= n;
        if (used_ == buffer_.size() && !Drain()) return;
    }
}

bool ReplacingFileWriter::Drain() {
    // With nothing buffered, the result still carries a failure from an earlier direct write,
    // which Commit relies on.
    if (used_ && platform::WriteFile(file_, buffer_.data(), used_) != static_cast<int64_t>(used_)) failed_ = true;
    used_ = 0;
    return !failed_;
}

bool ReplacingFileWriter::Commit() {
    // The flush comes before the rename, so that the target's name is not given to data still on
    // its way to the disk.
    if (file_ == platform::kNoFile || !Drain() || !platform::FlushFile(file_)) {
        Discard();
        return false;
    }
    platform::CloseFile(file_);
    file_ = platform::kNoFile;
    if (!platform::RenameOver(temp_.c_str(), target_.c_str())) {
        // file_ is already reset, so Discard would no longer remove the temporary file.
        platform::RemoveFile(temp_.c_str());
        temp_.clear();
        return false;
    }
    temp_.clear();
    return true;
}

void ReplacingFileWriter::Discard() {
    if (file_ != platform::kNoFile) {
        platform::CloseFile(file_);
        file_ = platform::kNoFile;
        platform::RemoveFile(temp_.c_str());
    }
    temp_.clear();
}

}  // namespace qzr::usbfile
