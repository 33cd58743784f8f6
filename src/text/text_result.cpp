#include "text/text_result.h"

#include <cstring>

namespace qzr {

bool TextResult::Store(const std::u16string& text) {
    Release();
    handle_ = platform::AllocWide(text.data(), text.size());
    return handle_ != nullptr;
}

bool TextResult::StoreAnsi(const std::string& text) { return Store(platform::AnsiToWide(text.data(), text.size())); }

void TextResult::Release() {
    if (handle_) platform::FreeWide(handle_);
    handle_ = nullptr;
}

std::string TextResult::ToAnsi() const {
    return platform::WideToAnsi(platform::WideData(handle_), platform::WideLength(handle_));
}

void CopyToHost(const std::string& text, char* buffer) { std::memcpy(buffer, text.c_str(), text.size() + 1); }

}  // namespace qzr
