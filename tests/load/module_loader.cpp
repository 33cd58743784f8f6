#include "module_loader.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace qzr::test {

#ifdef _WIN32
// A bare name is looked for next to the program first, as hosts rely on.
Module::Module(const std::string& name) : handle_(LoadLibraryA(name.c_str())) {}
void* Module::Symbol(const char* name) const {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}
static bool Close(void* handle) { return FreeLibrary(static_cast<HMODULE>(handle)) != FALSE; }
#else
// A bare name means the file in the working directory, not a search.
static std::string PathOf(const std::string& name) { return name.find('/') == std::string::npos ? "./" + name : name; }
Module::Module(const std::string& name) : handle_(dlopen(PathOf(name).c_str(), RTLD_NOW | RTLD_LOCAL)) {}
void* Module::Symbol(const char* name) const { return dlsym(handle_, name); }
static bool Close(void* handle) { return dlclose(handle) == 0; }
#endif

Module::~Module() { Unload(); }

bool Module::Unload() {
    void* handle = handle_;
    handle_ = nullptr;
    return handle && Close(handle);
}

}  // namespace qzr::test
