// Text results are automation strings; 8-bit text is the calling thread's
// ANSI code page.
#include <windows.h>

#include <oleauto.h>

#include "platform/platform.h"

namespace qzr::platform {
// The pointer casts below reinterpret char16_t text as wchar_t in place, which needs units of
// equal size.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wide characters");

WideHandle SystemAllocWide(const char16_t* text, size_t length) {
    // Twice this limit is 0xFFFFFFE0 bytes, so the size still fits the 32-bit byte count that
    // precedes an automation string.
    if (length > 0x7FFFFFF0u) return nullptr;
    return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text), static_cast<UINT>(length));
}

void FreeWide(WideHandle handle) { SysFreeString(static_cast<BSTR>(handle)); }

// A null handle reads as empty text, in step with the 0 from WideLength, so callers can pass both
// on unchecked.
const char16_t* WideData(WideHandle handle) { return handle ? reinterpret_cast<const char16_t*>(handle) : u""; }

size_t WideLength(WideHandle handle) { return handle ? SysStringLen(static_cast<BSTR>(handle)) : 0; }

std::u16string AnsiToWide(const char* text, size_t length) {
    if (length == 0) return {};
    // The first call only measures and the second fills. With an explicit length no NUL is
    // counted, so n is exactly the string's size.
    int n = MultiByteToWideChar(CP_THREAD_ACP, 0, text, static_cast<int>(length), nullptr, 0);
    if (n <= 0) return {};
    std::u16string out(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_THREAD_ACP, 0, text, static_cast<int>(length), reinterpret_cast<wchar_t*>(&out[0]), n);
    return out;
}

std::string WideToAnsi(const char16_t* text, size_t length) {
    if (length == 0) return {};
    const auto* w = reinterpret_cast<const wchar_t*>(text);
    int n = WideCharToMultiByte(CP_THREAD_ACP, 0, w, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_THREAD_ACP, 0, w, static_cast<int>(length), &out[0], n, nullptr, nullptr);
    return out;
}

}  // namespace qzr::platform
