// Fixed values of the terminal protocol that both ends must agree on, and
// the transport's defaults (docs/protocol.md).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qzr::transport {

// A call that passes a timeout of 0 waits this long for each answer.
constexpr int32_t kDefaultAnswerTimeoutMs = 10000;
// A network connect that passes 0 waits this long for the connection.
constexpr int32_t kDefaultConnectTimeoutMs = 5000;
// How long a USB search waits for each device to say who it is.
constexpr int32_t kUsbProbeTimeoutMs = 1000;
// Serial lines run at this speed when the caller passes 0.
constexpr int32_t kDefaultBaud = 115200;

// The protocol this side speaks; a hello and a welcome say theirs. A peer
// of version 1 says nothing (0) and keeps the window of version 1.
constexpr uint16_t kProtocolVersion = 2;
// Version 1: chunks a sender may have out before the receiver acknowledges.
constexpr uint32_t kWindowChunks = 4;
// Version 2: bytes a host asks to keep in flight. TCP is reliable already,
// so its window covers any transfer of the library and only TCP paces it;
// on a serial line or USB the window of version 1 suits the speed.
constexpr uint32_t kNetWindow = 64u << 20;
// The most a terminal grants (the simulator's limit).
constexpr uint32_t kTerminalWindow = 64u << 20;
// Chunk sizes each link asks for: large on a network, small on a serial line
// so that one damaged chunk costs little to send again.
constexpr uint32_t kNetChunk = 65536;
constexpr uint32_t kSerialChunk = 1024;
constexpr uint32_t kSerialWindow = kWindowChunks * kSerialChunk;
// Frames that fail their check, in a row without progress, before a call
// gives up with QZR_E_CHECKSUM.
constexpr int kMaxRetries = 3;

constexpr size_t kNonceSize = 16;
constexpr size_t kProofSize = 32;
// The command that carries the communication password.
constexpr uint16_t kPasswordCommand = 128;
// Welcome flags.
constexpr uint32_t kWelcomeNeedsPassword = 1;
// After the password, a network connect reads the terminal's device
// information; the session asks for it together with the password.
constexpr uint16_t kDeviceInfoCommand = 19;
constexpr uint32_t kDeviceInfoSize = 54;

// Labels that keep the two proofs of the password apart.
constexpr char kHostProofLabel[] = "qzr host proof";
constexpr char kTerminalProofLabel[] = "qzr terminal proof";

}  // namespace qzr::transport
