/*
 * Makes one connect through the fixture and expects slot 1.
 */
#include "qzrattend.h"
#include "support/library_fixture.h"

namespace qzr::test {
TEST_F(LibraryTest, FirstConnectGetsSlotOne) { EXPECT_EQ(ConnectNet(), 1); }
}  // namespace qzr::test
