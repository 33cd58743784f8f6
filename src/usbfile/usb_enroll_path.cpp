#include "usbfile/usb_enroll_path.h"

#include <cstring>

#include "platform/platform.h"

namespace qzr::usbfile {
namespace {
constexpr size_t kShortestName = 3;
constexpr size_t kLongestName = 248;
constexpr size_t kLongestPath = 259;
}  // namespace

bool ResolveEnrollPath(const char* fileName, std::string& path) {
    path.clear();
    if (!fileName) return false;
    const size_t length = std::strlen(fileName);
    if (length < kShortestName || length > kLongestName) return false;
    // Built here, in the call's own string, never in a buffer shared by
    // other calls.
    std::string completed(fileName, length);
    if (completed.find('.') == std::string::npos) {
        // A name that ends with the separator can only mean a directory; it
        // is not looked up, as some systems find no entry for such a name.
        if (completed.back() == platform::kPathSeparator) {
            completed += kDefaultEnrollFileName;
        } else {
            switch (platform::FindFirstEntry(completed.c_str())) {
                case platform::EntryKind::None: completed += ".dat"; break;
                case platform::EntryKind::Directory:
                    completed += platform::kPathSeparator;
                    completed += kDefaultEnrollFileName;
                    break;
                case platform::EntryKind::File: break;
            }
        }
    }
    if (completed.size() > kLongestPath) return false;
    path = std::move(completed);
    return true;
}

}  // namespace qzr::usbfile
