// The product data block: identification texts and one number, read from the
// terminal once per device object, checked, kept, and served item by item.
//
// Transport call:
//   command  parameter  reply2 preset  length  timeout
//   195      296        -              296     0        into the device's copy
#include <cstring>
#include <string>

#include "device/attend_device.h"
#include "device/wire.h"
#include "ops/recfile.h"
#include "qzrattend_result.h"
#include "text/text_result.h"

namespace qzr::ops {
namespace {
constexpr int32_t kCmdProductData = 195;
constexpr int32_t kBlockSize = sizeof(CAttendDevice::productData);
constexpr uint16_t kBlockTag = 1;
constexpr size_t kTagOffset = 0;
constexpr size_t kChecksumOffset = 2;
constexpr size_t kNumberOffset = 4;
constexpr int32_t kNumberItem = 2;
constexpr size_t kMaxItemLength = 255;
static_assert(kBlockSize == 296, "the terminal's product data block");

// Where each item's text starts, by item number; the number has none.
constexpr size_t kTextOffsets[] = {0, 136, 0, 8, 40, 72, 104, 168, 200};
constexpr int32_t kLastItem = 8;

// Reads the block into the device's copy and checks it; the copy counts as
// held only once it has passed.
int32_t LoadBlock(CAttendDevice& d) {
    std::memset(d.productData, 0, sizeof d.productData);
    int32_t r = d.ReadData(kCmdProductData, d.productData, kBlockSize, kBlockSize, 0);
    if (r != QZR_OK) return r;
    WireReader in(d.productData, sizeof d.productData);
    uint16_t checksum = in.U16(kChecksumOffset);
    WireWriter(d.productData, sizeof d.productData).U16(kChecksumOffset, 0);
    if (in.U16(kTagOffset) != kBlockTag) return d.Store(QZR_E_BAD_DATA);
    uint32_t sum = 0;
    for (size_t i = 0; i < sizeof d.productData; ++i) sum += in.U8(i);
    if (sum != checksum) return d.Store(QZR_E_BAD_DATA);
    d.productDataLoaded = 1;
    return QZR_OK;
}

// A text runs to its first zero byte; one that fills its field runs on into
// the next, but never past the block nor beyond 255 characters.
std::string ItemText(const CAttendDevice& d, size_t offset) {
    WireReader in(d.productData, sizeof d.productData);
    std::string text;
    for (size_t i = offset; i < in.size() && text.size() < kMaxItemLength; ++i) {
        uint8_t c = in.U8(i);
        if (c == 0) break;
        text.push_back(c >= 0x80 ? ' ' : static_cast<char>(c));
    }
    return text;
}

std::string Trimmed(const std::string& text) {
    static const char kWhiteSpace[] = " \t\n\v\f\r";
    size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}
}  // namespace

int32_t GetProductData(CAttendDevice& d, int32_t productItem, TextResult& text) {
    if (!d.productDataLoaded) {
        int32_t r = LoadBlock(d);
        if (r != QZR_OK) return r;
    }
    // The item is checked only now, so a request for a bad item still reads
    // and keeps the block.
    if (productItem < 1 || productItem > kLastItem) return d.Store(QZR_E_ARGUMENT);
    std::string item;
    if (productItem == kNumberItem) {
        int32_t number = WireReader(d.productData, sizeof d.productData).I32(kNumberOffset);
        if (number != 0) item = std::to_string(number);
    } else {
        item = Trimmed(ItemText(d, kTextOffsets[productItem]));
    }
    text.StoreAnsi(item);
    return d.Store(QZR_OK);
}

}  // namespace qzr::ops
