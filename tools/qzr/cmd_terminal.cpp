// info and time: what a terminal reports about itself, and its clock.
#include <ostream>

#include <fmt/format.h>

#include "commands.h"
#include "errors.h"
#include "names.h"
#include "ole_date.h"
#include "qzrattend.h"

namespace qzr::cli {
namespace {

// TQ_GetProductData is not told how much room there is, so this must be enough for the longest
// text it writes.
constexpr size_t kProductTextRoom = 256;

// Stands in for a value in RunInfo, so that one failed read costs one field and not the whole
// report.
std::string Unavailable(int32_t code) { return fmt::format("unavailable ({}, {})", CodeName(code), code); }

double ReadClock(Session& session) {
    double now = 0.0;
    Check(TQ_GetDeviceTime(session.Slot(), &now), fmt::format("reading the clock of {}", session.Name()));
    return now;
}

// Shared by RunTimeSet and RunTimeSync. Fields that form no real date are refused before anything
// is sent. The time printed is read back from the terminal, so it may already be a little later
// than the one set.
void SetClock(Session& session, Console& console, const DateTime& when) {
    const std::optional<double> date = ToOleDate(when);
    if (!date) throw Failure(fmt::format("{} is no date and time", IsoText(when)));
    Check(TQ_SetDeviceTime(session.Slot(), *date), fmt::format("setting the clock of {}", session.Name()));
    console.out << ShownTime(ReadClock(session)) << '\n';
}

}  // namespace

// Only a failure to read the clock ends the command; the reads after it put their error code in
// the field. Nothing is written until all sections are filled.
void RunInfo(Session& session, Console& console, Format format) {
    const int32_t slot = session.Slot();
    // The clock comes first: a terminal that cannot give it is not worth asking further.
    const double now = ReadClock(session);
    Section top{"", "", {{"terminal", "terminal", session.Name()}, {"clock", "clock", ShownTime(now)}}};
    Section status{"status", "", {}};
    for (const Named& n : StatusNames()) {
        int32_t value = 0;
        const int32_t result = TQ_GetDeviceStatus(slot, n.number, &value);
        status.fields.push_back({n.key, fmt::format("status {}: {}", n.number, n.label),
                                 result == QZR_OK ? Cell{int64_t{value}} : Cell{Unavailable(result)}});
    }
    Section settings{"settings", "", {}};
    for (const SettingName& n : SettingNames()) {
        int32_t value = 0;
        const int32_t result = TQ_GetDeviceInfo(slot, n.kind, &value);
        settings.fields.push_back(
            {n.key, n.label, result == QZR_OK ? Cell{int64_t{value}} : Cell{Unavailable(result)}});
    }
    Section product{"product", "", {}};
    for (const Named& n : ProductNames()) {
        // Cleared anew for each product, so no text is left over from the one before.
        char text[kProductTextRoom] = {};
        const int32_t result = TQ_GetProductData(slot, n.number, text);
        product.fields.push_back({n.key, fmt::format("product {}: {}", n.number, n.label),
                                  result == QZR_OK ? std::string(text) : Unavailable(result)});
    }
    WriteSections(format, console.out, {top, status, settings, product});
}

void RunTimeGet(Session& session, Console& console) { console.out << ShownTime(ReadClock(session)) << '\n'; }

// Two checks apply: ParseIso refuses text it cannot read, and SetClock refuses fields that make no
// date.
void RunTimeSet(Session& session, Console& console, const std::string& when) {
    const std::optional<DateTime> fields = ParseIso(when);
    if (!fields) throw Failure(fmt::format("bad time {}: give it as 2024-05-06T07:08:09", when));
    SetClock(session, console, *fields);
}

// The computer's local time is taken before the call to the terminal starts, so the time that call
// takes is not made up for.
void RunTimeSync(Session& session, Console& console) { SetClock(session, console, LocalNow()); }

}  // namespace qzr::cli
