/*
 * Connects through the exported call, then clears the log so tests see their own calls.
 */
#include "support/library_fixture.h"

#include "qzrattend.h"

namespace qzr::test {

int32_t LibraryTest::ConnectNet() {
    int32_t slot = TQ_ConnectNet("192.0.2.10", 5005, 3000, 0, 0);
    EXPECT_GE(slot, 1);
    terminal.ClearCalls();
    return slot;
}

}  // namespace qzr::test
