// The module that holds this code: the library, or a test program that links
// it in. Its resources hold the dialog template, and the device-arrival
// component lies beside it.
#pragma once

#include <windows.h>

namespace qzr::platform {

inline HMODULE OwnModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&OwnModule), &module);
    return module;
}

}  // namespace qzr::platform
