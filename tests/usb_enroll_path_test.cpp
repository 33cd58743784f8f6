// How a host's name becomes the path of an enrollment file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "qzrattend.h"
#include "support/library_fixture.h"
#include "usb_enroll_support.h"
#include "usbfile/usb_enroll_path.h"

namespace qzr::test {
namespace {

using usbfile::ResolveEnrollPath;

TEST(EnrollFilePath, TheNameRule) {
    TempDir dir;
    // A path inside the test's directory; '/' stands for the separator.
    auto in = [&](std::string relative) {
        for (char& ch : relative)
            if (ch == '/') ch = platform::kPathSeparator;
        return dir.path().string() + platform::kPathSeparator + relative;
    };
    std::filesystem::create_directory(dir.path() / "sub");
    std::filesystem::create_directory(dir.path() / "set.d");
    WriteAll(dir.File("plain"), {1});
    const std::string longest(248, 'n');
    const struct {
        std::string name;
        std::string path;  // empty: no path
    } cases[] = {
        {in("users.bin"), in("users.bin")},
        {in("set.d/users"), in("set.d/users")},  // a dot in the directory part is enough
        {in("missing"), in("missing.dat")},
        {in("sub"), in("sub/QZRUser.dat")},
        {in("sub/"), in("sub/QZRUser.dat")},
        {in("plain"), in("plain")},
        {"ab", ""},
        {"abc.", "abc."},
        {longest + "x", ""},
        {longest, longest + ".dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = "left over";
        EXPECT_EQ(ResolveEnrollPath(c.name.c_str(), path), !c.path.empty());
        EXPECT_EQ(path, c.path);
    }
    std::string path;
    EXPECT_FALSE(ResolveEnrollPath(nullptr, path));
}

TEST(EnrollFilePath, ACompletedPathOfMoreThan259CharactersIsRefused) {
    TempDir dir;
    const std::string sep(1, platform::kPathSeparator);
    std::string base = dir.path().string() + sep;
    ASSERT_LT(base.size(), 200u);
    // Directories of 248 and 247 characters: with the default name they
    // come to 260 and 259.
    for (size_t length : {248u, 247u}) {
        std::string name = base + std::string(length - base.size(), 'd');
        std::error_code failed;
        if (!std::filesystem::create_directory(name, failed)) GTEST_SKIP() << "no such long names here";
        std::string path;
        EXPECT_EQ(ResolveEnrollPath(name.c_str(), path), length == 247u) << length;
    }
}

}  // namespace
}  // namespace qzr::test
