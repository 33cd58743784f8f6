// info and time: what a terminal reports about itself, and its clock.
#include <ostream>

#include <fmt/format.h>

#include "commands.h"
#include "errors.h"
#include "ole_date.h"
#include "qzrattend.h"

namespace qzr::cli {
namespace {

constexpr int32_t kStatusCount = 24;
constexpr int32_t kSettingKinds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 40};
constexpr int32_t kProductItems = 8;
constexpr size_t kProductTextRoom = 256;

// The counters the library itself relies on; the rest are only numbers to it.
const char* StatusName(int32_t index) {
    switch (index) {
        case 1: return "enrolled users";
        case 8: return "new attendance records";
        case 9: return "new management records";
        case 10: return "attendance records";
        case 11: return "management records";
        default: return nullptr;
    }
}

std::string Unavailable(int32_t code) { return fmt::format("unavailable ({}, {})", CodeName(code), code); }

double ReadClock(Session& session) {
    double now = 0.0;
    Check(TQ_GetDeviceTime(session.Slot(), &now), fmt::format("reading the clock of {}", session.Name()));
    return now;
}

void SetClock(Session& session, Console& console, const DateTime& when) {
    const std::optional<double> date = ToOleDate(when);
    if (!date) throw Failure(fmt::format("{} is no date and time", IsoText(when)));
    Check(TQ_SetDeviceTime(session.Slot(), *date), fmt::format("setting the clock of {}", session.Name()));
    console.out << IsoText(ReadClock(session)) << '\n';
}

}  // namespace

void RunInfo(Session& session, Console& console, Format format) {
    const int32_t slot = session.Slot();
    // The clock comes first: a terminal that cannot give it is not worth asking further.
    const double now = ReadClock(session);
    auto writer = MakeWriter(format, console.out, {{"item", 24}, {"value", 0, false}});
    writer->Write({std::string("terminal"), session.Name()});
    writer->Write({std::string("clock"), IsoText(now)});
    for (int32_t index = 0; index < kStatusCount; ++index) {
        int32_t value = 0;
        const int32_t result = TQ_GetDeviceStatus(slot, index, &value);
        const char* name = StatusName(index);
        const std::string item = name ? fmt::format("status {} ({})", index, name) : fmt::format("status {}", index);
        writer->Write({item, result == QZR_OK ? Cell{int64_t{value}} : Cell{Unavailable(result)}});
    }
    for (int32_t kind : kSettingKinds) {
        int32_t value = 0;
        const int32_t result = TQ_GetDeviceInfo(slot, kind, &value);
        writer->Write(
            {fmt::format("setting {}", kind), result == QZR_OK ? Cell{int64_t{value}} : Cell{Unavailable(result)}});
    }
    for (int32_t item = 1; item <= kProductItems; ++item) {
        char text[kProductTextRoom] = {};
        const int32_t result = TQ_GetProductData(slot, item, text);
        writer->Write({fmt::format("product {}", item), result == QZR_OK ? std::string(text) : Unavailable(result)});
    }
    writer->Finish();
}

void RunTimeGet(Session& session, Console& console) { console.out << IsoText(ReadClock(session)) << '\n'; }

void RunTimeSet(Session& session, Console& console, const std::string& when) {
    const std::optional<DateTime> fields = ParseIso(when);
    if (!fields) throw Failure(fmt::format("bad time {}: give it as 2024-05-06T07:08:09", when));
    SetClock(session, console, *fields);
}

void RunTimeSync(Session& session, Console& console) { SetClock(session, console, LocalNow()); }

}  // namespace qzr::cli
