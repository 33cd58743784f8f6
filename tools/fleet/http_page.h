// The status page's files, built into the binary from tools/fleet/page.
#pragma once

#include <cstddef>
#include <string>

namespace qzr::fleet {

struct PageAsset {
    const char* path;  // "/", "/app.js", ...
    const char* type;
    const unsigned char* data;
    size_t size;
};

const PageAsset* FindPageAsset(const std::string& path);

}  // namespace qzr::fleet
