/*
 * Runs one scenario against simulated terminals. The constructor reloads the library, SetUp picks
 * the rig and skips links it lacks, and NewTerminal creates a terminal by control lines, serves it
 * on the link under test and stores how to reach it in endpoints_. Connect looks the terminal up
 * there and keeps successful slots in slots_. The destructor uses both lists to disconnect the
 * slots and remove the terminals, so later scenarios do not inherit them.
 */
#include "e2e_support/e2e_fixture.h"

#include <cstdio>
#include <cstdlib>

#include "api/globals.h"
#include "qzrattend.h"
#include "transport/usb_search.h"

namespace qzr::e2e {

std::string ViaName(const ::testing::TestParamInfo<Via>& info) {
    switch (info.param) {
        case Via::Tcp: return "Tcp";
        case Via::Serial: return "Serial";
        case Via::Usb: return "Usb";
    }
    return "Unknown";
}

std::string GeneralLogJson(int count, int readMark) {
    std::string json = "{\"readMark\":" + std::to_string(readMark) + ",\"records\":[";
    char record[160];
    for (int i = 0; i < count; ++i) {
        // The time of day wraps after 86400 records. Record 3661 is user 661 at 01:01:01, with
        // verifyCode 2 and attendCode 0.
        int second = i % 86400;
        std::snprintf(record, sizeof record,
                      "%s{\"enrollNumber\":%d,\"verifyCode\":%d,\"attendCode\":%d,\"time\":\"2024-03-01 "
                      "%02d:%02d:%02d\"}",
                      i ? "," : "", i % 1000, 1 + i % 12, i % 7, second / 3600, second / 60 % 60, second % 60);
        json += record;
    }
    return json + "]}";
}

std::vector<Punch> WalkGeneralLog(int32_t slot) {
    std::vector<Punch> out;
    Punch p;
    while (TQ_GetGeneralLogData(slot, &p.enrollNumber, &p.verifyCode, &p.attendCode, &p.date) == 1) out.push_back(p);
    return out;
}

void PrintTo(Via via, std::ostream* out) { *out << ViaName(::testing::TestParamInfo<Via>(via, 0)); }

E2eTest::E2eTest() {
    api::LibraryDetach();
    api::LibraryAttach();
}

E2eTest::~E2eTest() {
    // Slots close while their terminals are still served. This also runs after a skipped or failed
    // SetUp, when rig_ may be null and both lists are empty.
    for (int32_t slot : slots_) TQ_DisConnect(slot);
    if (rig_) {
        for (const auto& entry : endpoints_) rig_->Control("remove " + std::to_string(entry.first));
    }
    // The search directory is cleared before the folder that supplied it is released.
    transport::SetUsbSearchDirectory(nullptr);
    usbFolder_.reset();
    api::LibraryDetach();
    api::LibraryAttach();
}

void E2eTest::SetUp() {
    rig_ = TheRig();
    // A simulator that was named but cannot be reached fails the test.
    if (!rig_ && (std::getenv("QZR_SIM_PROGRAM") || std::getenv("QZR_SIM_CONTROL")))
        FAIL() << "the simulator of this run cannot be reached";
    if (!rig_) GTEST_SKIP() << "no simulated terminals in this run";
    if (!rig_->Has(via())) GTEST_SKIP() << "this rig has no such link";
    if (via() == Via::Usb) {
        usbFolder_ = std::make_unique<test::TempDir>();
        usbDirectory_ = usbFolder_->Path();
        transport::SetUsbSearchDirectory(usbDirectory_.c_str());
    }
}

std::string E2eTest::Ok(const std::string& line) {
    std::string answer = rig_->Control(line);
    EXPECT_EQ(answer.rfind("error", 0), std::string::npos) << line << " -> " << answer;
    return answer;
}

int E2eTest::NewTerminal(const std::string& stateJson, int32_t machineNumber) {
    // An "error" answer is recorded by Ok and then makes stoi throw, so no made-up id goes
    // further.
    int id = std::stoi(Ok(stateJson.empty() ? "new" : "new " + stateJson));
    // Must come before the terminal is served and before its number is read back into the
    // endpoint, which serial and USB connects use.
    if (machineNumber > 0) Set(id, "/machineNumber", std::to_string(machineNumber));
    Endpoint e;
    switch (via()) {
        case Via::Tcp: e.port = static_cast<uint16_t>(std::stoi(Ok("tcp " + std::to_string(id)))); break;
        case Via::Serial: e.path = rig_->ServeSerial({id}); break;
        case Via::Usb: e.path = rig_->ServeUsb(id, usbDirectory_); break;
    }
    EXPECT_EQ(e.path.rfind("error", 0), std::string::npos) << e.path;
    e.machineNumber = MachineNumber(id);
    endpoints_[id] = e;
    return id;
}

void E2eTest::ShareLine(const std::vector<int>& ids) {
    std::string path = rig_->ServeSerial(ids);
    for (int id : ids) endpoints_[id].path = path;
}

int32_t E2eTest::MachineNumber(int id) { return std::stoi(Get(id, "/machineNumber")); }

int32_t E2eTest::Connect(int id, int32_t password, int32_t answerMs) {
    const Endpoint& e = endpoints_.at(id);
    int32_t r = 0;
    switch (via()) {
        // Only the TCP call carries the password, and the USB call takes no answer time either.
        case Via::Tcp: r = TQ_ConnectNet("127.0.0.1", e.port, answerMs, password, 0); break;
        case Via::Serial: r = TQ_ConnectComm(e.machineNumber, 0, 115200, e.path.c_str(), answerMs, 0); break;
        case Via::Usb: r = TQ_ConnectUSB(e.machineNumber, 0); break;
    }
    if (r >= 1) {
        // The lock covers just the list, so threads connect in parallel. They only read
        // endpoints_, so NewTerminal and ShareLine must not run at the same time.
        std::lock_guard<std::mutex> guard(slotsLock_);
        slots_.push_back(r);
    }
    return r;
}

std::string E2eTest::Get(int id, const std::string& pointer) { return Ok("get " + std::to_string(id) + " " + pointer); }

void E2eTest::Set(int id, const std::string& pointer, const std::string& json) {
    Ok("set " + std::to_string(id) + " " + pointer + " " + json);
}

void E2eTest::Fault(int id, const std::string& json) { Ok("fault " + std::to_string(id) + " " + json); }

}  // namespace qzr::e2e
