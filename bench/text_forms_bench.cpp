// Every text form beside its binary form for the same data, against a
// simulated terminal over loopback TCP, and the ratio of the two in one run.
// The text forms cost the transfer of the binary form plus their hex or
// decimal text; the goal is at most 2x the binary form.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "api/globals.h"
#include "qzrattend.h"
#include "sim/records.h"
#include "sim/simulator.h"
#include "sim/state.h"

namespace {
using namespace qzr;
using Clock = std::chrono::steady_clock;

// The user whose backup 12 and photo BenchState fills, so every call below that names a user must
// name this one to get the large blocks.
constexpr int32_t kUser = 1;
// Up to 15 rounds of 20 calls give each form 300 timed calls: a round yields the mean of its 20,
// and the best of the 15 means is kept.
constexpr int kRounds = 15;
constexpr int kCallsPerRound = 20;

// The sample terminal, with the largest blocks a terminal holds: backup 12
// and a photo of 15008 bytes for user 1, and a photo taken at a log entry.
sim::TerminalState BenchState() {
    sim::TerminalState s = sim::SampleState();
    sim::Backup big;
    // The backup holds only what follows the block's header, so the header's size is taken off the
    // full block.
    big.data.resize(sim::kBlock12Size - sim::kBlock12Header);
    // The cast keeps the low byte: i = 8 gives 255, and i = 9 gives 286, stored as 30.
    for (size_t i = 0; i < big.data.size(); ++i) big.data[i] = static_cast<uint8_t>(i * 31 + 7);
    s.users[kUser].backups[12] = big;
    std::vector<uint8_t> photo(15008);
    for (size_t i = 0; i < photo.size(); ++i) photo[i] = static_cast<uint8_t>(i * 13);
    s.users[kUser].photo = photo;
    // front() needs the sample state to hold at least one log photo. The log photo pair in Run
    // asks by user and time, so it depends on the sample's entries too.
    s.logPhotos.front().photo = photo;
    return s;
}

// Both calls return the library's status, which BestMicros compares with QZR_OK. The lambdas
// stored here refer to Run's locals, so a Pair must not outlive that call.
struct Pair {
    const char* name;
    std::function<int32_t()> binary, text;
};

// The best time of one call over the rounds, in microseconds; the two forms
// take turns so that both see the same machine.
double BestMicros(const std::function<int32_t()>& call, double& best) {
    auto start = Clock::now();
    // One failing call ends the round with -1 and leaves best untouched, so a partial round never
    // counts as a time.
    for (int i = 0; i < kCallsPerRound; ++i) {
        if (call() != QZR_OK) return -1;
    }
    // The mean of the batch: 5000 us for 20 calls is 250 us per call.
    double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kCallsPerRound;
    // Interruptions by other work can only lengthen a round, so the minimum is the steadiest
    // figure to compare.
    best = std::min(best, us);
    return best;
}

int Run(int32_t slot) {
    std::vector<uint8_t> bytes(17520);
    // Hex text takes three characters a byte, two digits and a separator, so the largest block
    // needs 52560.
    std::vector<char> hostText(3 * 17520);
    // The text getters take the address of this pointer and write where it points. They all share
    // hostText, so each call overwrites the text before it.
    char* textOut = hostText.data();
    int32_t value = 0, group = 0, length = 0, bell = 0;
    // Texts for the setters, made once from what the getters give.
    auto textOf = [&](const std::function<int32_t()>& get) {
        get();
        // Returns a copy, because the next getter reuses hostText.
        return std::string(hostText.data());
    };
    // The setters later write back what is read here, so timing them leaves the terminal's data as
    // it was for the pairs that follow. This call also fills bell, which both bell setters pass
    // on.
    const std::string bellText = textOf([&] { return TQ_GetBellTimeWithString(slot, &bell, &textOut); });
    const std::string passText = textOf([&] { return TQ_GetPassTimeWithString(slot, 1, &textOut); });
    const std::string matchText = textOf([&] { return TQ_GetGroupMatchWithString(slot, &textOut); });
    const std::string photoText = textOf([&] { return TQ_GetPhotoDataWithString(slot, kUser, &textOut); });
    const std::string backupText = textOf([&] { return TQ_GetEnrollDataWithString(slot, kUser, 12, &textOut); });
    const std::string recordText = textOf([&] { return TQ_GetRecordTimeWithString(slot, &textOut); });
    std::vector<uint8_t> bellBytes(72), passBytes(28), matchBytes(20), photoBytes(15008), backupBytes(17520),
        recordBytes(32);
    TQ_GetBellTime(slot, &bell, bellBytes.data());
    TQ_GetPassTime(slot, 1, passBytes.data(), 28);
    TQ_GetGroupMatch(slot, matchBytes.data(), 20);
    TQ_GetEnrollData(slot, kUser, 12, backupBytes.data(), &value);
    TQ_GetRecordTime(slot, recordBytes.data());

    const Pair pairs[] = {
        {"backup 12 get (17520 bytes)", [&] { return TQ_GetEnrollData(slot, kUser, 12, bytes.data(), &value); },
         [&] { return TQ_GetEnrollDataWithString(slot, kUser, 12, &textOut); }},
        {"template get (816 bytes)", [&] { return TQ_GetEnrollData(slot, kUser, 0, bytes.data(), &value); },
         [&] { return TQ_GetEnrollDataWithString(slot, kUser, 0, &textOut); }},
        {"value get", [&] { return TQ_GetEnrollData(slot, kUser, 10, bytes.data(), &value); },
         [&] { return TQ_GetEnrollDataWithString(slot, kUser, 10, &textOut); }},
        {"backup 12 put", [&] { return TQ_PutEnrollData(slot, kUser, 12, backupBytes.data(), 0); },
         [&] { return TQ_PutEnrollDataWithString(slot, kUser, 12, backupText.c_str()); }},
        {"photo get (15008 bytes)",
         [&] {
             // The length goes in by address, so it is set again before each call rather than left
             // at whatever the previous call stored.
             length = 15008;
             return TQ_GetPhotoData(slot, kUser, bytes.data(), &length);
         },
         [&] { return TQ_GetPhotoDataWithString(slot, kUser, &textOut); }},
        {"photo set", [&] { return TQ_SetPhotoData(slot, kUser, photoBytes.data(), 15008); },
         [&] { return TQ_SetPhotoDataWithString(slot, kUser, photoText.c_str()); }},
        {"log photo get",
         [&] {
             length = 15008;
             return TQ_GetPhotoDataforLog(slot, kUser, 2024, 5, 6, 8, 30, 0, bytes.data(), &length);
         },
         [&] { return TQ_GetPhotoDataforLogWithString(slot, kUser, 2024, 5, 6, 8, 30, 0, &textOut); }},
        {"bell get (72 bytes)", [&] { return TQ_GetBellTime(slot, &bell, bytes.data()); },
         [&] { return TQ_GetBellTimeWithString(slot, &bell, &textOut); }},
        {"bell set", [&] { return TQ_SetBellTime(slot, bell, bellBytes.data()); },
         [&] { return TQ_SetBellTimeWithString(slot, bell, bellText.c_str()); }},
        {"pass time get (28 bytes)", [&] { return TQ_GetPassTime(slot, 1, bytes.data(), 28); },
         [&] { return TQ_GetPassTimeWithString(slot, 1, &textOut); }},
        {"pass time set", [&] { return TQ_SetPassTime(slot, 1, passBytes.data(), 28); },
         [&] { return TQ_SetPassTimeWithString(slot, 1, passText.c_str()); }},
        {"user pass time get (3 bytes)", [&] { return TQ_GetUserPassTime(slot, kUser, &group, bytes.data(), 3); },
         [&] { return TQ_GetUserPassTimeWithString(slot, kUser, &group, &textOut); }},
        {"group pass time get (3 bytes)", [&] { return TQ_GetGroupPassTime(slot, 1, bytes.data(), 3); },
         [&] { return TQ_GetGroupPassTimeWithString(slot, 1, &textOut); }},
        {"group match get (20 bytes)", [&] { return TQ_GetGroupMatch(slot, bytes.data(), 20); },
         [&] { return TQ_GetGroupMatchWithString(slot, &textOut); }},
        {"group match set", [&] { return TQ_SetGroupMatch(slot, matchBytes.data(), 20); },
         [&] { return TQ_SetGroupMatchWithString(slot, matchText.c_str()); }},
        {"record time get (32 bytes)", [&] { return TQ_GetRecordTime(slot, bytes.data()); },
         [&] { return TQ_GetRecordTimeWithString(slot, &textOut); }},
        {"record time set", [&] { return TQ_SetRecordTime(slot, recordBytes.data()); },
         [&] { return TQ_SetRecordTimeWithString(slot, recordText.c_str()); }},
    };

    std::printf("%-32s %12s %12s %8s\n", "text form vs binary form", "binary us", "text us", "ratio");
    double worst = 0;
    int failed = 0;
    for (const Pair& p : pairs) {
        // A start far above any real time, so the first round always replaces it.
        double binary = 1e300, text = 1e300;
        bool ok = true;
        // Binary and text alternate within a round, and the first failure of either ends the
        // pair's rounds.
        for (int round = 0; round < kRounds && ok; ++round)
            ok = BestMicros(p.binary, binary) >= 0 && BestMicros(p.text, text) >= 0;
        // A failed pair stays out of the worst ratio but still makes the exit status 1.
        if (!ok) {
            std::printf("%-32s failed\n", p.name);
            ++failed;
            continue;
        }
        // Best against best: 200 us binary and 300 us text give 1.50x.
        worst = std::max(worst, text / binary);
        std::printf("%-32s %12.1f %12.1f %7.2fx\n", p.name, binary, text, text / binary);
    }
    std::printf("worst ratio %.2fx (goal: at most 2x)\n", worst);
    // Only failed calls decide the status; a ratio above the goal is printed and does not fail the
    // run.
    return failed ? 1 : 0;
}
}  // namespace

int main() {
    api::LibraryAttach();
    // Stays 1 unless Run replaces it, so a failed connection also exits with an error.
    int status = 1;
    {
        // The inner scope destroys the simulator before LibraryDetach, and after the slot is
        // disconnected.
        sim::Simulator simulator;
        uint16_t port = simulator.ServeTcp(simulator.Add(BenchState()));
        int32_t slot = TQ_ConnectNet("127.0.0.1", port, 5000, 0, 0);
        // Slots count from 1; a lower value is the connect's error, printed below.
        if (slot >= 1) {
            status = Run(slot);
            TQ_DisConnect(slot);
        } else {
            std::printf("no connection to the simulated terminal (%d)\n", slot);
        }
    }
    api::LibraryDetach();
    return status;
}
