/*
 * Sets up GoogleTest and the host-like start, then runs the tests.
 */
#include <gtest/gtest.h>

#include "support/host_start.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    qzr::test::StartLikeAHost();
    return RUN_ALL_TESTS();
}
