/*
 * Holds one text result as a wide string, narrow text or raw bytes, and form_ tells which of them
 * is live. Each store releases the old content first and sets form_ only once the new content is
 * in place, so a failed allocation leaves an empty result. Bytes become hex digits only when the
 * text is read, by ToAnsi or CopyTo.
 */
#include "text/text_result.h"

#include <cstring>
#include <new>

#include "text/hex_text.h"

namespace qzr {

void TextResult::Store(const std::u16string& text) {
    Release();
    handle_ = platform::AllocWide(text.data(), text.size());
    if (!handle_) throw std::bad_alloc();
    form_ = Form::Wide;
}

void TextResult::StoreAnsi(const std::string& text) { Store(platform::AnsiToWide(text.data(), text.size())); }

void TextResult::StoreAscii(std::string text) {
    Release();
    if (!platform::TextMayBeHad(text.size())) throw std::bad_alloc();
    narrow_ = std::move(text);
    form_ = Form::Narrow;
}

// The returned bytes are uninitialised; the caller fills all of them before the text is read, as
// FormatHexText does.
uint8_t* TextResult::StoreHexOf(size_t length) {
    Release();
    // Checks the text's length without its NUL: 3 bytes give 9 - 1 = 8 characters.
    if (!platform::TextMayBeHad(HexTextSize(length) - 1)) throw std::bad_alloc();
    hex_.reset(new uint8_t[length]);
    hexLength_ = length;
    form_ = Form::Hex;
    return hex_.get();
}

void TextResult::Release() {
    if (handle_) platform::FreeWide(handle_);
    handle_ = nullptr;
    // Keeps no memory: a result may outlive its copy by a whole walk.
    std::string().swap(narrow_);
    hex_.reset();
    hexLength_ = 0;
    form_ = Form::None;
}

std::string TextResult::ToAnsi() const {
    switch (form_) {
        case Form::Wide: return platform::WideToAnsi(platform::WideData(handle_), platform::WideLength(handle_));
        case Form::Narrow: return narrow_;
        case Form::Hex: {
            std::string text(HexTextSize(hexLength_), '\0');
            WriteHexText(hex_.get(), hexLength_, text.data());
            // Drops the NUL that WriteHexText put in the last place: 2 bytes take 6 characters, of
            // which 5 remain.
            text.pop_back();
            return text;
        }
        case Form::None: break;
    }
    return std::string();
}

void TextResult::Narrow() {
    if (form_ != Form::Wide) return;
    // Converted before Release, which frees the wide string.
    std::string text = ToAnsi();
    Release();
    narrow_ = std::move(text);
    form_ = Form::Narrow;
}

void TextResult::CopyTo(char* buffer) const {
    switch (form_) {
        case Form::Narrow: std::memcpy(buffer, narrow_.c_str(), narrow_.size() + 1); return;
        case Form::Hex: WriteHexText(hex_.get(), hexLength_, buffer); return;
        case Form::Wide: {
            const std::string text = ToAnsi();
            std::memcpy(buffer, text.c_str(), text.size() + 1);
            return;
        }
        case Form::None: break;
    }
    buffer[0] = '\0';
}

void CopyToHost(TextResult& text, char* buffer) {
    text.Narrow();
    text.CopyTo(buffer);
}

}  // namespace qzr
