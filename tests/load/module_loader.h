// Loads a shared library and looks symbols up in it, as a host does.
#pragma once

#include <string>

namespace qzr::test {

class Module {
public:
    explicit Module(const std::string& name);
    // Unloads the library unless Unload or Keep came first.
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    bool loaded() const { return handle_ != nullptr; }
    void* Symbol(const char* name) const;
    // Unloads now; false when the system refuses.
    bool Unload();
    // Leaves the library loaded to the end of the process.
    void Keep() { handle_ = nullptr; }

private:
    void* handle_ = nullptr;
};

}  // namespace qzr::test
