/*
 * Plays the terminal's side of the transport. CreateFake hands out a link whose functions turn
 * device operations into a Call and pass it to FakeTerminal::Take, which logs it and picks the
 * answer; the wrappers then copy result, reply words and bytes to the caller. A link holds just a
 * connected flag and a bare pointer, so the terminal must outlive its links. Scripts, log and
 * device name sit in the terminal behind its mutex, shared by its links.
 */
#include "support/fake_terminal.h"

#include <algorithm>
#include <cstring>

namespace qzr::test {
namespace {
using transport::ConnectTarget;
using transport::Link;
using transport::LinkKind;
using transport::LinkOps;
using transport::Request;

struct FakeLink {
    FakeTerminal* terminal;
    bool connected = false;
};

FakeTerminal& T(void* ctx) { return *static_cast<FakeLink*>(ctx)->terminal; }

Call FromRequest(Op op, const Request& req, uint16_t r1, uint32_t r2) {
    Call c;
    c.op = op;
    c.machine = req.machineNumber;
    c.command = req.command;
    c.param = req.param;
    c.reply1In = r1;
    c.reply2In = r2;
    c.length = req.length;
    c.timeout = req.timeoutMs;
    return c;
}

// A reply word the answer leaves unset keeps the value the caller passed in.
void ApplyReplies(const Answer& a, uint16_t& r1, uint32_t& r2) {
    if (a.reply1) r1 = *a.reply1;
    if (a.reply2) r2 = *a.reply2;
}

int32_t Connect(void* ctx, const ConnectTarget& t) {
    // Indexed by the numeric value of the link kind, so the order here has to match the LinkKind
    // enumerators.
    static const Op kOps[] = {Op::ConnectComm, Op::ConnectNet, Op::ConnectUms, Op::ConnectUsb};
    Call c;
    c.op = kOps[static_cast<int>(t.kind)];
    c.machine = t.machineNumber;
    c.text = t.text ? t.text : "";
    c.param1 = t.param1;
    c.param2 = t.param2;
    c.param3 = t.param3;
    Answer a = T(ctx).Take(c);
    // Only result 1 counts as connected; after any other, DeviceName gives an empty string.
    static_cast<FakeLink*>(ctx)->connected = a.result == 1;
    return a.result;
}

void Disconnect(void* ctx) {
    Call c;
    c.op = Op::Disconnect;
    T(ctx).Take(c);
    static_cast<FakeLink*>(ctx)->connected = false;
}

int32_t Send(void* ctx, const Request& req, uint16_t& r1, uint32_t& r2) {
    Answer a = T(ctx).Take(FromRequest(Op::Send, req, r1, r2));
    ApplyReplies(a, r1, r2);
    return a.result;
}

int32_t Read(void* ctx, const Request& req, uint8_t* buffer, uint16_t& r1, uint32_t& r2) {
    Call c = FromRequest(Op::Read, req, r1, r2);
    Answer a = T(ctx).Take(c);
    ApplyReplies(a, r1, r2);
    // Data reaches the buffer only on result 1. With a length of 8 and 3 scripted bytes, 3 are
    // copied and 5 zeroed, or those 5 left alone for a short read; scripted bytes past the length
    // are dropped.
    if (a.result == 1 && req.length > 0) {
        size_t n = std::min(a.bytes.size(), static_cast<size_t>(req.length));
        if (n) std::memcpy(buffer, a.bytes.data(), n);
        if (!a.shortRead) std::memset(buffer + n, 0, static_cast<size_t>(req.length) - n);
    }
    return a.result;
}

int32_t Write(void* ctx, const Request& req, const uint8_t* buffer, uint16_t& r1, uint32_t& r2) {
    Call c = FromRequest(Op::Write, req, r1, r2);
    // The log keeps its own copy, since the caller's buffer may be gone when a test looks.
    if (req.length > 0) c.written.assign(buffer, buffer + req.length);
    Answer a = T(ctx).Take(c);
    ApplyReplies(a, r1, r2);
    return a.result;
}

void PowerOnAll(void* ctx) {
    Call c;
    c.op = Op::PowerOnAll;
    T(ctx).Take(c);
}

int32_t PowerOff(void* ctx, int32_t machine, int32_t command) {
    Call c;
    c.op = Op::PowerOff;
    c.machine = machine;
    c.command = command;
    return T(ctx).Take(c).result;
}

void Destroy(void* ctx) { delete static_cast<FakeLink*>(ctx); }

std::string DeviceName(void* ctx) {
    auto* link = static_cast<FakeLink*>(ctx);
    return link->connected ? link->terminal->DeviceName() : std::string();
}

const LinkOps kFakeOps = {"fake", Connect, Disconnect, Send, Read, Write, PowerOnAll, PowerOff, Destroy, DeviceName};

// The link kind is ignored. The FakeLink belongs to the returned Link and is freed by Destroy.
Link CreateFake(void* context, LinkKind) { return Link{&kFakeOps, new FakeLink{static_cast<FakeTerminal*>(context)}}; }
}  // namespace

FakeTerminal::FakeTerminal() {
    deviceInfo[13] = 1;  // access control
    deviceInfo[32] = 1;  // 16-byte super-log records
    deviceInfo[33] = 1;  // 12-byte general-log records
}

void FakeTerminal::Script(Op op, int32_t command, Answer answer) {
    std::lock_guard<std::mutex> g(lock_);
    lasting_[{op, command}] = std::move(answer);
}

void FakeTerminal::ScriptOnce(Op op, int32_t command, Answer answer) {
    std::lock_guard<std::mutex> g(lock_);
    once_[{op, command}].push_back(std::move(answer));
}

void FakeTerminal::SetHandler(std::function<std::optional<Answer>(const Call&)> handler) {
    std::lock_guard<std::mutex> g(lock_);
    handler_ = std::move(handler);
}

void FakeTerminal::SetDeviceName(std::string name) {
    std::lock_guard<std::mutex> g(lock_);
    deviceName_ = std::move(name);
}

std::string FakeTerminal::DeviceName() const {
    std::lock_guard<std::mutex> g(lock_);
    return deviceName_;
}

std::vector<Call> FakeTerminal::Calls() const {
    std::lock_guard<std::mutex> g(lock_);
    return calls_;
}

std::vector<Call> FakeTerminal::CallsOf(Op op, int32_t command) const {
    std::lock_guard<std::mutex> g(lock_);
    std::vector<Call> out;
    for (const Call& c : calls_)
        if (c.op == op && (command < 0 || c.command == command)) out.push_back(c);
    return out;
}

void FakeTerminal::ClearCalls() {
    std::lock_guard<std::mutex> g(lock_);
    calls_.clear();
}

Answer FakeTerminal::Take(const Call& call) {
    std::function<std::optional<Answer>(const Call&)> handler;
    {
        std::lock_guard<std::mutex> g(lock_);
        calls_.push_back(call);
        // Copied under the lock but run outside it, so a handler may call Script or Calls without
        // deadlocking on the mutex.
        handler = handler_;
    }
    if (handler) {
        if (std::optional<Answer> a = handler(call)) return *a;
    }
    std::lock_guard<std::mutex> g(lock_);
    // After the handler come the oldest queued answer, the lasting one, then plain success.
    // Connects, Disconnect and PowerOnAll leave the command at 0, so they are scripted under 0.
    auto key = std::make_pair(call.op, call.command);
    auto q = once_.find(key);
    // A drained queue stays in the map, hence the check for an empty one.
    if (q != once_.end() && !q->second.empty()) {
        Answer a = std::move(q->second.front());
        q->second.pop_front();
        return a;
    }
    auto l = lasting_.find(key);
    if (l != lasting_.end()) return l->second;
    Answer a;
    if (call.op == Op::Read && call.command == kDeviceInfoCommand) a.bytes.assign(deviceInfo.begin(), deviceInfo.end());
    return a;
}

FakeLinkScope::FakeLinkScope(FakeTerminal& terminal) {
    provider_.create = CreateFake;
    provider_.context = &terminal;
    transport::SetLinkProvider(&provider_);
}

FakeLinkScope::~FakeLinkScope() { transport::SetLinkProvider(nullptr); }

std::vector<uint8_t> Le32(uint32_t v) {
    // Each cast keeps the low byte: 0x01020304 becomes 04 03 02 01.
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

}  // namespace qzr::test
