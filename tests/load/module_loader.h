// Loads a shared library and looks symbols up in it, as a host does.
#pragma once

#include <string>

namespace qzr::test {

class Module {
public:
    explicit Module(const std::string& name);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    bool loaded() const { return handle_ != nullptr; }
    void* Symbol(const char* name) const;

private:
    void* handle_ = nullptr;
};

}  // namespace qzr::test
