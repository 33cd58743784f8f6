// The terminal's records as they cross the wire, built and taken apart
// field by field through the library's little-endian reader and writer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/state.h"

namespace qzr::sim {

constexpr size_t kDeviceInfoSize = 54;
constexpr size_t kClockSize = 8;
constexpr size_t kTemplateSize = 816;
constexpr size_t kTemplateHeader = 8;
constexpr size_t kValueSize = 12;
constexpr size_t kBlock12Size = 17520;
constexpr size_t kBlock12Header = 6;
constexpr uint16_t kTemplateKind = 1;
constexpr uint16_t kBlock12Kind = 0x2001;
constexpr size_t kUserListRecord = 8;
constexpr size_t kUserInfoSize = 204;
constexpr size_t kPhotoSize = 15016;
constexpr size_t kPhotoData = 15008;
constexpr size_t kProductSize = 296;
constexpr size_t kBellSize = 72;
constexpr size_t kPassTimeSize = 28;
constexpr size_t kGroupPassSize = 3;
constexpr size_t kUserPassSize = 4;
constexpr size_t kGroupMatchSize = 20;
constexpr size_t kRecordTimeSize = 32;
constexpr size_t kFileListSize = 5000;
constexpr size_t kFileBlockSize = 51200;

// Packed date-time word of a log record; the second travels apart.
uint32_t PackLogTime(const ClockTime& t);
ClockTime UnpackLogTime(uint32_t word, uint8_t second);
// Request date-time word of a recorded-file or log-photo request (to the minute).
ClockTime UnpackRequestTime(uint32_t word);

std::array<uint8_t, 12> GeneralRecord(int32_t enrollNumber, uint8_t attendCode, uint8_t verifyCode, const ClockTime& t);
std::array<uint8_t, 16> SuperRecord(int32_t managerNumber, int32_t enrollNumber, uint8_t operationCode,
                                    uint8_t verifyCode, const ClockTime& t);

std::vector<uint8_t> DeviceInfoBlock(const TerminalState& s);
std::vector<uint8_t> ClockRecord(const ClockTime& t);
bool ParseClockRecord(const std::vector<uint8_t>& record, ClockTime& t);
uint32_t UserListFlags(const User& u);
std::vector<uint8_t> UserInfoRecord(int32_t enrollNumber, const UserInfo& info);
// False for a record whose marker or option a terminal would refuse.
bool ParseUserInfoRecord(const std::vector<uint8_t>& record, UserInfo& info);
std::vector<uint8_t> PhotoRecord(int32_t enrollNumber, const std::vector<uint8_t>& photo);
std::vector<uint8_t> ProductBlock(const Product& p);

std::string Utf16ToUtf8(const std::u16string& text);
std::u16string Utf8ToUtf16(const std::string& text);
std::string ToHex(const uint8_t* data, size_t size);
std::string ToHex(const std::vector<uint8_t>& data);
// Digit pairs, white space allowed between them; throws on anything else.
std::vector<uint8_t> FromHex(const std::string& text);

}  // namespace qzr::sim
