#include "module_loader.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace qzr::test {

#ifdef _WIN32
Module::Module(const std::string& name) : handle_(LoadLibraryA(name.c_str())) {}
Module::~Module() {
    if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
}
void* Module::Symbol(const char* name) const {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}
#else
Module::Module(const std::string& name) : handle_(dlopen(("./" + name).c_str(), RTLD_NOW | RTLD_LOCAL)) {}
Module::~Module() {
    if (handle_) dlclose(handle_);
}
void* Module::Symbol(const char* name) const { return dlsym(handle_, name); }
#endif

}  // namespace qzr::test
