// The tool names every code as the header does, and has advice for each.
#include <gtest/gtest.h>

#include <string>

#include "errors.h"
#include "qzrattend_result.h"

namespace qzr::cli {
namespace {

TEST(Errors, NamesComeFromTheHeaderAndEveryCodeHasAHint) {
    const std::string unknownHint = Hint(-1000);
    int named = 0;
    for (int32_t code = -40; code <= 1; ++code) {
        const char* name = QZR_ResultName(code);
        SCOPED_TRACE(code);
        if (!name) {
            EXPECT_EQ(CodeName(code), "unnamed code");
            continue;
        }
        ++named;
        EXPECT_EQ(CodeName(code), name);
        EXPECT_NE(Hint(code), unknownHint) << name << " has no hint of its own";
    }
    EXPECT_EQ(named, 19);
    EXPECT_EQ(Describe(QZR_E_TIMEOUT, "reading the clock", "try again"),
              "reading the clock (QZR_E_TIMEOUT, -3): try again");
}

}  // namespace
}  // namespace qzr::cli
