// What a device object keeps for each of its two logs, in one table per kind,
// so the download, the file load and the walk run the same steps on either.
#pragma once

#include <cstdint>

#include "device/attend_device.h"
#include "ops/log_record.h"

namespace qzr::ops {

struct LogKind {
    int32_t StatusBlock::*count;
    int32_t StatusBlock::*position;  // 1-based number of the next record
    int32_t StatusBlock::*recordSize;
    BufferMark StatusBlock::*mark;  // the buffer fill that the walk works on
    int formatOffset;               // the kind's flag in the device information block
    int32_t layoutSize;             // bytes of one record
    BufferKind bufferKind;
};

inline constexpr LogKind kGeneralLog = {
    &StatusBlock::generalLogCount, &StatusBlock::generalLogPosition,         &StatusBlock::generalLogRecordSize,
    &StatusBlock::generalLogMark,  DeviceInfoBlock::kGeneralLogFormatOffset, kGeneralLogRecordSize,
    BufferKind::GeneralLog,
};

inline constexpr LogKind kSuperLog = {
    &StatusBlock::superLogCount, &StatusBlock::superLogPosition,         &StatusBlock::superLogRecordSize,
    &StatusBlock::superLogMark,  DeviceInfoBlock::kSuperLogFormatOffset, kSuperLogRecordSize,
    BufferKind::SuperLog,
};

}  // namespace qzr::ops
