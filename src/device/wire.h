// Little-endian field access for wire records and files. Every access names
// its offset and is checked against the record's size, so a short record is
// an error and never a read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qzr {

// Only points at the caller's bytes, which have to outlive the reader. Numbers read out of range
// come back as 0, the same as a stored 0, so a caller that must tell them apart asks Has first.
class WireReader {
public:
    WireReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t size() const { return size_; }
    // Compares by subtraction, since offset + count could wrap around. With size 4, offset 3 and
    // count 2, only 1 byte is left and the answer is false.
    bool Has(size_t offset, size_t count) const { return offset <= size_ && count <= size_ - offset; }
    uint8_t U8(size_t offset) const { return Has(offset, 1) ? data_[offset] : 0; }
    uint16_t U16(size_t offset) const {
        return Has(offset, 2) ? static_cast<uint16_t>(data_[offset] | (data_[offset + 1] << 8)) : 0;
    }
    uint32_t U32(size_t offset) const {
        if (!Has(offset, 4)) return 0;
        // Each byte is widened before its shift: a byte of 0x80 or more, shifted by 24 as a plain
        // int, would reach the sign bit.
        return static_cast<uint32_t>(data_[offset]) | (static_cast<uint32_t>(data_[offset + 1]) << 8) |
               (static_cast<uint32_t>(data_[offset + 2]) << 16) | (static_cast<uint32_t>(data_[offset + 3]) << 24);
    }
    int32_t I32(size_t offset) const { return static_cast<int32_t>(U32(offset)); }
    // Copies `count` bytes, or nothing when the record is too short.
    bool Bytes(size_t offset, void* out, size_t count) const {
        if (!Has(offset, count)) return false;
        // memcpy wants valid pointers even for 0 bytes, so an empty copy skips it.
        if (count) std::memcpy(out, data_ + offset, count);
        return true;
    }
    const uint8_t* data() const { return data_; }

private:
    const uint8_t* data_;
    size_t size_;
};

// Mirrors the reader for writing: a field that does not fit wholly is refused with false, and no
// byte of it is written.
class WireWriter {
public:
    WireWriter(uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t size() const { return size_; }
    bool Has(size_t offset, size_t count) const { return offset <= size_ && count <= size_ - offset; }
    bool U8(size_t offset, uint8_t v) {
        if (!Has(offset, 1)) return false;
        data_[offset] = v;
        return true;
    }
    bool U16(size_t offset, uint16_t v) {
        if (!Has(offset, 2)) return false;
        data_[offset] = static_cast<uint8_t>(v);
        data_[offset + 1] = static_cast<uint8_t>(v >> 8);
        return true;
    }
    bool U32(size_t offset, uint32_t v) {
        if (!Has(offset, 4)) return false;
        // Lowest byte first: 0x01020304 is laid down as 04 03 02 01.
        for (int i = 0; i < 4; ++i) data_[offset + i] = static_cast<uint8_t>(v >> (8 * i));
        return true;
    }
    bool I32(size_t offset, int32_t v) { return U32(offset, static_cast<uint32_t>(v)); }
    bool Bytes(size_t offset, const void* in, size_t count) {
        if (!Has(offset, count)) return false;
        if (count) std::memcpy(data_ + offset, in, count);
        return true;
    }
    bool Fill(size_t offset, uint8_t v, size_t count) {
        if (!Has(offset, count)) return false;
        if (count) std::memset(data_ + offset, v, count);
        return true;
    }
    uint8_t* data() { return data_; }

private:
    uint8_t* data_;
    size_t size_;
};

}  // namespace qzr
