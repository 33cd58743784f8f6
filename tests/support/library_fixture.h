// Each test starts on a freshly loaded library with a fake terminal behind
// the transport and a fake clock.
#pragma once

#include <gtest/gtest.h>

#include "api/globals.h"
#include "support/fake_clock.h"
#include "support/fake_terminal.h"

namespace qzr::test {

class LibraryTest : public ::testing::Test {
protected:
    LibraryTest() : links_(terminal) {
        api::LibraryDetach();
        api::LibraryAttach();
    }
    ~LibraryTest() override {
        api::LibraryDetach();
        api::LibraryAttach();
    }

    // A network connect that succeeds; returns its slot.
    int32_t ConnectNet();

    FakeTerminal terminal;
    FakeClock clock;

private:
    FakeLinkScope links_;
};

}  // namespace qzr::test
