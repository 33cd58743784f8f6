#include "ops/logs.h"

#include <climits>

#include "device/attend_device.h"
#include "device/wire.h"
#include "ops/log_kind.h"
#include "ops/status.h"
#include "platform/platform.h"
#include "qzrattend_result.h"

namespace qzr::ops {
namespace {
constexpr int32_t kCmdMarkRead = 162;
constexpr int32_t kCmdEmptySuperLog = 167;
constexpr int32_t kCmdEmptyGeneralLog = 168;
constexpr int32_t kEmptyTimeoutMs = 26000;
// Room for ten records more than the terminal sends.
constexpr int64_t kSpareRecords = 10;
// The terminal needs a moment per 10,000 records marked read.
constexpr int32_t kRecordsPerPause = 10000;
constexpr uint32_t kPauseStepMs = 1000;
constexpr double kCeilingDays = 10.0;
constexpr int32_t kLastRejectedYear = 1944;

// The transport calls of a download, per kind: readFlag non-zero asks for the
// new records only and marks them read afterwards.
struct LoadSteps {
    const LogKind& kind;
    bool checksRecordSize;
    int32_t newStatusIndex, allStatusIndex;
    int32_t newReadCommand, allReadCommand;
    uint32_t markReadParam;
};
const LoadSteps kSuperLoad = {kSuperLog, true, 9, 11, 160, 163, 1};
const LoadSteps kGeneralLoad = {kGeneralLog, false, 8, 10, 161, 164, 2};

int32_t Load(CAttendDevice& d, const LoadSteps& steps, int32_t readFlag) {
    const LogKind& k = steps.kind;
    StatusBlock& s = d.status;
    if (steps.checksRecordSize && s.*k.recordSize <= 0) return d.Store(QZR_E_NO_CONNECTION);
    s.*k.position = 1;
    s.*k.count = 0;

    int32_t counter = 0;
    int32_t r = GetDeviceStatus(d, readFlag ? steps.newStatusIndex : steps.allStatusIndex, &counter);
    if (r != QZR_OK) return r;
    if (counter == 0) return d.Store(QZR_E_EMPTY);
    const int32_t size = s.*k.recordSize;
    // A counter that no buffer size can hold is refused before anything is
    // read, and leaves the buffer to whoever has it.
    if (counter < 0 || (counter + kSpareRecords) * size > INT32_MAX) return d.Store(QZR_E_NO_MEMORY);

    uint8_t* buffer = d.AllocDownloadBuffer(static_cast<int32_t>((counter + kSpareRecords) * size), k.bufferKind);
    if (!buffer) return d.Store(QZR_E_NO_MEMORY);
    s.*k.mark = d.downloadBuffer.mark();
    s.listPointer = s.dataPointer = buffer;

    r = d.ReadData(readFlag ? steps.newReadCommand : steps.allReadCommand, buffer, counter * size, 0, 0);
    if (r != QZR_OK) {
        d.FreeDownloadBuffer();
        return r;
    }
    s.*k.count = counter;

    if (readFlag != 0) {
        r = d.SendCommand(kCmdMarkRead, steps.markReadParam, 0);
        // The records are here even when the terminal's answer to the mark
        // was lost: the ceiling must let the walk hand them out, or an object
        // that never loaded before would skip every one.
        if (r != QZR_OK) {
            SetTimeCeiling(d);
            return r;
        }
        platform::SleepMs(static_cast<uint32_t>(counter / kRecordsPerPause + 1) * kPauseStepMs);
    }
    SetTimeCeiling(d);
    return d.Store(QZR_OK);
}

// Steps to the next record whose time passes the check and hands it to
// `deliver` with its date. A buffer that no longer holds this kind's fill
// ends the walk at once and is left to its new owner.
template <class Record, class Read, class Deliver>
int32_t Walk(CAttendDevice& d, const LogKind& k, Read read, Deliver deliver) {
    StatusBlock& s = d.status;
    while (s.*k.position <= s.*k.count) {
        if (d.deviceInfo.bytes[k.formatOffset] != 1) return d.Store(QZR_E_NO_CONNECTION);
        if (s.*k.position < 1 || !d.downloadBuffer.Holds(s.*k.mark)) return d.Store(QZR_E_NO_MORE);
        WireReader in(d.downloadBuffer.data(), d.downloadBuffer.size());
        size_t offset = static_cast<size_t>(s.*k.position - 1) * static_cast<size_t>(k.layoutSize);
        if (!in.Has(offset, static_cast<size_t>(k.layoutSize))) return d.Store(QZR_E_NO_MORE);

        Record record = read(in, offset);
        s.dataPointer = d.downloadBuffer.data() + offset + k.layoutSize;
        s.*k.position += 1;
        double date = 0.0;
        if (!CheckLogTime(s.timeCeilingYear, DecodeLogTime(record.timeWord, record.second), date)) continue;
        deliver(record, date);
        return d.Store(QZR_OK);
    }
    d.Store(QZR_E_NO_MORE);
    if (d.downloadBuffer.Holds(s.*k.mark)) d.FreeDownloadBuffer();
    return QZR_E_NO_MORE;
}

bool InRange(int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; }
int32_t VerifyCodeOut(uint8_t v) { return InRange(v, 1, 12) || InRange(v, 20, 22) ? v : 0; }
int32_t OperationCodeOut(uint8_t v) { return InRange(v, 1, 41) ? v : 0; }
int32_t AttendCodeOut(uint8_t v) { return InRange(v, 0, 6) ? v : 0; }

template <class T>
void Put(T* out, T value) {
    if (out) *out = value;
}
}  // namespace

void SetTimeCeiling(CAttendDevice& d) {
    platform::DateFields now = platform::LocalNow();
    CalendarValue c;
    c.SetDateTime(now.year, now.month, now.day, now.hour, now.minute, now.second);
    c.value += kCeilingDays;
    d.status.timeCeiling = c;
    d.status.timeCeilingYear = c.Year();
}

bool CheckLogTime(int32_t ceilingYear, const LogTime& t, double& date) {
    if (t.year <= kLastRejectedYear) return false;
    // An invalid ceiling has the year -1, so nothing passes.
    if (t.year > ceilingYear) return false;
    if (!InRange(t.month, 1, 12) || !InRange(t.day, 1, 31) || !InRange(t.hour, 0, 23) || !InRange(t.minute, 0, 59) ||
        !InRange(t.second, 0, 59))
        return false;
    CalendarValue c;
    if (c.SetDateTime(t.year, t.month, t.day, t.hour, t.minute, t.second) != 0) return false;
    date = c.value;
    return true;
}

int32_t LoadSuperLogData(CAttendDevice& d, int32_t readFlag) { return Load(d, kSuperLoad, readFlag); }

int32_t GetSuperLogData(CAttendDevice& d, int32_t* managerNumber, int32_t* enrollNumber, int32_t* operationCode,
                        int32_t* verifyCode, double* dateTime) {
    return Walk<SuperLogRecord>(d, kSuperLog, ReadSuperLogRecord, [&](const SuperLogRecord& r, double date) {
        Put(managerNumber, r.managerNumber);
        Put(enrollNumber, r.enrollNumber);
        Put(operationCode, OperationCodeOut(r.operationCode));
        Put(verifyCode, VerifyCodeOut(r.verifyCode));
        Put(dateTime, date);
    });
}

int32_t EmptySuperLogData(CAttendDevice& d) { return d.SendCommand(kCmdEmptySuperLog, 0, kEmptyTimeoutMs); }

int32_t LoadGeneralLogData(CAttendDevice& d, int32_t readFlag) { return Load(d, kGeneralLoad, readFlag); }

int32_t GetGeneralLogData(CAttendDevice& d, int32_t* enrollNumber, int32_t* verifyCode, int32_t* attendCode,
                          double* dateTime) {
    return Walk<GeneralLogRecord>(d, kGeneralLog, ReadGeneralLogRecord, [&](const GeneralLogRecord& r, double date) {
        Put(enrollNumber, r.enrollNumber);
        Put(verifyCode, VerifyCodeOut(r.verifyCode));
        Put(attendCode, AttendCodeOut(r.attendCode));
        Put(dateTime, date);
    });
}

int32_t EmptyGeneralLogData(CAttendDevice& d) { return d.SendCommand(kCmdEmptyGeneralLog, 0, kEmptyTimeoutMs); }

}  // namespace qzr::ops
