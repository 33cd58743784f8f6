// Tests link the library in, so its load step runs here.
#include <gtest/gtest.h>

#include "api/globals.h"
#include "support/host_start.h"

int main(int argc, char** argv) {
    qzr::api::LibraryAttach();
    ::testing::InitGoogleTest(&argc, argv);
    qzr::test::StartLikeAHost();
    int r = RUN_ALL_TESTS();
    qzr::api::LibraryDetach();
    return r;
}
