// Every result code of the public header has a name and a meaning from the
// header's own helpers, in C++ and in C alike, and nothing else does.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <string>

#include "qzrattend.h"

extern "C" const char* qzr_c_result_name(int32_t code);
extern "C" const char* qzr_c_result_text(int32_t code);

namespace {

struct Code {
    int32_t value;
    const char* name;
};

#define QZR_CODE(name) \
    { name, #name }
const Code kCodes[] = {
    QZR_CODE(QZR_OK),         QZR_CODE(QZR_NOT_CONNECTED), QZR_CODE(QZR_E_DEVICE),        QZR_CODE(QZR_E_NO_CONNECTION),
    QZR_CODE(QZR_E_BAD_DATA), QZR_CODE(QZR_E_ARGUMENT),    QZR_CODE(QZR_E_WRITE_REFUSED), QZR_CODE(QZR_E_NO_MORE),
    QZR_CODE(QZR_E_EMPTY),    QZR_CODE(QZR_E_NO_MEMORY),   QZR_CODE(QZR_E_DEVICE_1),      QZR_CODE(QZR_E_DEVICE_2),
    QZR_CODE(QZR_E_DEVICE_6), QZR_CODE(QZR_E_DEVICE_9),    QZR_CODE(QZR_E_TIMEOUT),       QZR_CODE(QZR_E_LINK_LOST),
    QZR_CODE(QZR_E_CHECKSUM), QZR_CODE(QZR_E_UNKNOWN_CMD), QZR_CODE(QZR_E_PROTOCOL),
};
#undef QZR_CODE

TEST(ResultNames, EveryCodeHasItsOwnNameAndMeaning) {
    std::set<std::string> texts;
    for (const Code& c : kCodes) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(QZR_ResultName(c.value), nullptr);
        EXPECT_STREQ(QZR_ResultName(c.value), c.name);
        const std::string text = QZR_ResultText(c.value);
        EXPECT_NE(text, QZR_ResultText(INT32_MIN));
        EXPECT_EQ(text.back(), '.');
        EXPECT_TRUE(texts.insert(text).second) << "shared meaning: " << text;
    }
}

// Values between and around the codes are no codes: a host that prints a
// slot number or a newer library's code gets no wrong name.
TEST(ResultNames, ValuesThatAreNoCodeHaveNoName) {
    std::set<int32_t> codes;
    for (const Code& c : kCodes) codes.insert(c.value);
    for (int32_t v = -40; v <= 40; ++v) {
        if (codes.count(v)) continue;
        SCOPED_TRACE(v);
        EXPECT_EQ(QZR_ResultName(v), nullptr);
        EXPECT_STREQ(QZR_ResultText(v), "Unknown result code.");
    }
    EXPECT_EQ(QZR_ResultName(INT32_MIN), nullptr);
    EXPECT_EQ(QZR_ResultName(INT32_MAX), nullptr);
}

TEST(ResultNames, CHostsGetTheSameAnswers) {
    for (int32_t v = -40; v <= 40; ++v) {
        SCOPED_TRACE(v);
        const char* name = QZR_ResultName(v);
        if (name)
            EXPECT_STREQ(qzr_c_result_name(v), name);
        else
            EXPECT_EQ(qzr_c_result_name(v), nullptr);
        EXPECT_STREQ(qzr_c_result_text(v), QZR_ResultText(v));
    }
}

}  // namespace
