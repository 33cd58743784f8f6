// Buffered file access for the enrollment file: a source that reads the
// file in large pieces, and a writer that replaces the target only once the
// whole file is on the disk.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"
#include "usbfile/usb_enroll_format.h"

namespace qzr::usbfile {

class FileSource final : public ByteSource {
public:
    // Opens an existing file for reading, without sharing.
    explicit FileSource(const char* path);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    // Open, and a file: a directory or a device is not read as one.
    bool IsOpen() const { return file_ != platform::kNoFile && platform::FileSize(file_) >= 0; }
    size_t Read(uint8_t* out, size_t length) override;

private:
    platform::FileHandle file_;
    std::vector<uint8_t> buffer_;
    size_t at_ = 0, end_ = 0;
    bool ended_ = false;
};

// Writes into a new file beside the target and renames it over the target
// on Commit. Whatever fails on the way, the temporary file is removed and an
// existing target stays as it was.
class ReplacingFileWriter {
public:
    explicit ReplacingFileWriter(std::string target);
    ~ReplacingFileWriter();
    ReplacingFileWriter(const ReplacingFileWriter&) = delete;
    ReplacingFileWriter& operator=(const ReplacingFileWriter&) = delete;

    // Creates the temporary file, without sharing.
    bool Open();
    // A failure is remembered and reported by Commit.
    void Write(const void* data, size_t length);
    // Writes out, flushes, closes and renames; false when any step failed.
    bool Commit();

private:
    bool Drain();
    void Discard();

    std::string target_, temp_;
    platform::FileHandle file_ = platform::kNoFile;
    std::vector<uint8_t> buffer_;
    size_t used_ = 0;
    bool failed_ = false;
};

}  // namespace qzr::usbfile
