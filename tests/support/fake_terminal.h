// A scripted terminal behind the transport seam. It records every call with
// the words it carried and answers what the test scripted: a result, reply
// words, bytes, or a fault. Unscripted calls succeed: reads give zeros,
// command 19 gives `deviceInfo`.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "transport/link.h"

namespace qzr::test {

enum class Op { ConnectComm, ConnectNet, ConnectUms, ConnectUsb, Disconnect, Send, Read, Write, PowerOnAll, PowerOff };

struct Call {
    Op op = Op::Send;
    int32_t machine = 0;
    int32_t command = 0;
    uint32_t param = 0;
    uint16_t reply1In = 0;
    uint32_t reply2In = 0;
    int32_t length = 0;
    int32_t timeout = 0;
    std::vector<uint8_t> written;  // a write's bytes
    // A connect's target.
    std::string text;
    int32_t param1 = 0, param2 = 0, param3 = 0;
};

struct Answer {
    int32_t result = 1;
    std::optional<uint16_t> reply1;
    std::optional<uint32_t> reply2;
    std::vector<uint8_t> bytes;  // a read's data; the rest of the length is zero
    // A short answer: a read writes only `bytes` and leaves the rest of the
    // buffer as it was.
    bool shortRead = false;

    static Answer Code(int32_t result) {
        Answer a;
        a.result = result;
        return a;
    }
    static Answer Reply2(uint32_t value) {
        Answer a;
        a.reply2 = value;
        return a;
    }
    static Answer Data(std::vector<uint8_t> data) {
        Answer a;
        a.bytes = std::move(data);
        return a;
    }
};

class FakeTerminal {
public:
    FakeTerminal();

    // Every later call of `op` with `command` (commands count for Send, Read,
    // Write and PowerOff; 0 for the rest).
    void Script(Op op, int32_t command, Answer answer);
    // The next such call only; queued answers come before the lasting one.
    void ScriptOnce(Op op, int32_t command, Answer answer);
    // Called first for every call; an answer it gives wins.
    void SetHandler(std::function<std::optional<Answer>(const Call&)> handler);

    std::vector<Call> Calls() const;
    // Calls of one kind, for one command (-1: any command).
    std::vector<Call> CallsOf(Op op, int32_t command = -1) const;
    void ClearCalls();

    std::array<uint8_t, 54> deviceInfo{};
    // What a connected link reports as its system device name.
    void SetDeviceName(std::string name);
    std::string DeviceName() const;
    static constexpr int32_t kDeviceInfoCommand = 19;

    // What a link does, for the fake link's table.
    Answer Take(const Call& call);

private:
    mutable std::mutex lock_;
    std::vector<Call> calls_;
    std::map<std::pair<Op, int32_t>, Answer> lasting_;
    std::map<std::pair<Op, int32_t>, std::deque<Answer>> once_;
    std::function<std::optional<Answer>(const Call&)> handler_;
    std::string deviceName_ = "fake-terminal";
};

// Points every new link at `terminal` while it lives.
class FakeLinkScope {
public:
    explicit FakeLinkScope(FakeTerminal& terminal);
    ~FakeLinkScope();
    FakeLinkScope(const FakeLinkScope&) = delete;
    FakeLinkScope& operator=(const FakeLinkScope&) = delete;

private:
    transport::LinkProvider provider_;
};

// Bytes of a little-endian 32-bit word, for building answers.
std::vector<uint8_t> Le32(uint32_t v);

}  // namespace qzr::test
