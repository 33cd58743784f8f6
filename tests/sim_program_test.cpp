// The qzr-terminal program run as its own process: what it holds on to over
// many control connections, and how it saves its states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "api/globals.h"
#include "platform/net.h"
#include "qzrattend.h"
#include "support/temp_dir.h"

namespace qzr::sim {
namespace {
namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SimProgram : public ::testing::Test {
protected:
    ~SimProgram() override {
        if (started_) std::system(("'" + std::string(QZR_TERMINAL_PROGRAM) + "' --stop '" + Announce() + "'").c_str());
    }

    std::string Announce() const { return (dir_ / "announce").string(); }

    // Starts the program in the background with at most `descriptors` open
    // files, serving on free ports; false when it did not come up.
    bool Start(const std::string& arguments, int descriptors = 256) {
        std::string command = "ulimit -n " + std::to_string(descriptors) + " && '" + QZR_TERMINAL_PROGRAM +
                              "' --control 0 --detach --lifetime 300 --announce '" + Announce() + "' " + arguments;
        started_ = std::system(command.c_str()) == 0;
        std::istringstream lines(ReadText(Announce()));
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            // "control HOST PORT", "terminal ID machine N tcp HOST PORT", "pid N"
            std::string kind, skip;
            words >> kind;
            if (kind == "control") words >> skip >> controlPort;
            if (kind == "terminal") words >> skip >> skip >> skip >> skip >> skip >> tcpPort;
            if (kind == "pid") words >> pid;
        }
        return started_ && controlPort && pid;
    }

    // One control line on a connection of its own; the answer line.
    std::string Control(const std::string& line) {
        platform::SocketHandle s = platform::TcpConnect("127.0.0.1", controlPort, 5000);
        if (s == platform::kNoSocket) return "no connection";
        std::string out = line + "\n", answer;
        if (platform::SocketSendAll(s, reinterpret_cast<const uint8_t*>(out.data()), out.size(), 5000) ==
            platform::IoResult::Ok) {
            uint8_t buf[4096];
            size_t got = 0;
            while (answer.find('\n') == std::string::npos &&
                   platform::SocketReceive(s, buf, sizeof buf, 5000, &got) == platform::IoResult::Ok)
                answer.append(reinterpret_cast<char*>(buf), got);
        }
        platform::SocketClose(s);
        return answer.substr(0, answer.find('\n'));
    }

    size_t OpenDescriptors() const {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) n += !e.path().empty();
        return n;
    }

    test::TempDir folder_;
    const fs::path& dir_ = folder_.path();
    bool started_ = false;
    uint16_t controlPort = 0, tcpPort = 0;
    long pid = 0;
};

// Each control connection used to keep its socket and thread: after about a
// thousand the program took no more connections of any kind.
TEST_F(SimProgram, ManyControlConnectionsLeaveNothingBehind) {
    ASSERT_TRUE(Start("--tcp 0"));
    ASSERT_NE(tcpPort, 0);
    const size_t before = OpenDescriptors();
    constexpr int kConnections = 2000;
    for (int i = 0; i < kConnections; ++i) {
        std::string answer = Control("get 0 /machineNumber");
        if (answer != "ok 1") {
            ADD_FAILURE() << "connection " << i << " answered \"" << answer << "\"";
            break;
        }
    }
    EXPECT_LT(OpenDescriptors(), before + 16);

    // The terminal still takes a connection and answers over it.
    api::LibraryDetach();
    api::LibraryAttach();
    int32_t slot = TQ_ConnectNet("127.0.0.1", tcpPort, 5000, 0, 0);
    ASSERT_GE(slot, 1);
    int32_t users = -1;
    EXPECT_EQ(TQ_GetDeviceStatus(slot, 1, &users), QZR_OK);
    EXPECT_EQ(users, 3);
    TQ_DisConnect(slot);
    api::LibraryDetach();
    api::LibraryAttach();
}

// The state file is replaced whole on exit, never written over in place: a
// second name of the old file keeps the old text.
TEST_F(SimProgram, SaveReplacesTheStateFileOnExit) {
    const fs::path state = dir_ / "state.json", old = dir_ / "old.json";
    std::ofstream(state) << R"({"password": 5})";
    fs::create_hard_link(state, old);
    ASSERT_TRUE(Start("--save --state '" + state.string() + "'"));
    EXPECT_EQ(Control("set 0 /password 7"), "ok");
    ASSERT_EQ(std::system(("'" + std::string(QZR_TERMINAL_PROGRAM) + "' --stop '" + Announce() + "'").c_str()), 0);
    started_ = false;

    EXPECT_EQ(ReadText(old), R"({"password": 5})");
    nlohmann::json saved = nlohmann::json::parse(ReadText(state));
    EXPECT_EQ(saved.at("password"), 7);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"announce", "old.json", "state.json"}));
}

}  // namespace
}  // namespace qzr::sim
