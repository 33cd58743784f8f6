#include "text/text_result.h"

#include <cstring>
#include <new>

namespace qzr {

void TextResult::Store(const std::u16string& text) {
    Release();
    handle_ = platform::AllocWide(text.data(), text.size());
    if (!handle_) throw std::bad_alloc();
}

void TextResult::StoreAnsi(const std::string& text) { Store(platform::AnsiToWide(text.data(), text.size())); }

void TextResult::Release() {
    if (handle_) platform::FreeWide(handle_);
    handle_ = nullptr;
}

std::string TextResult::ToAnsi() const {
    return platform::WideToAnsi(platform::WideData(handle_), platform::WideLength(handle_));
}

void CopyToHost(const std::string& text, char* buffer) { std::memcpy(buffer, text.c_str(), text.size() + 1); }

}  // namespace qzr
