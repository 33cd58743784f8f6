// What a simulated terminal does for each command code: the command table.
// Pure logic over the terminal's state; the session (terminal_line.h) moves
// the bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/state.h"
#include "transport/frame.h"

namespace qzr::sim {

// The terminal's error numbers, carried in reply2 of a refusal.
enum TerminalError : uint32_t {
    kErrNoUser = 1,     // the user is not enrolled
    kErrNoData = 2,     // the record asked for is not there
    kErrArgument = 3,   // a value out of range, or a malformed record
    kErrMismatch = 4,   // the record is for another user than the request
    kErrNoSession = 5,  // the password has not been proven
    kErrFull = 6,       // no room left
    kErrPassword = 8,   // the password proof was wrong
};

struct Call {
    transport::Operation op = transport::Operation::Command;
    uint16_t command = 0;
    uint32_t param = 0;
    uint16_t reply1 = 0;
    uint32_t reply2 = 0;
    uint32_t length = 0;
    const std::vector<uint8_t>* data = nullptr;  // what a write delivered
};

struct Reply {
    transport::AnswerStatus status = transport::AnswerStatus::Ok;
    uint16_t reply1 = 0;
    uint32_t reply2 = 0;
    // A read's bytes [offset, offset + size) of `bytes`, then zeros up to the
    // length asked for. Shared, so a long log goes out without a copy.
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    size_t offset = 0, size = 0;
    bool powerOff = false;
};

// Before any data moves: Ok if the terminal takes the call as it is asked
// (the right operation, a length it can serve), else why not.
transport::AnswerStatus Admit(const Call& call);
Reply Execute(TerminalState& state, const Call& call);

}  // namespace qzr::sim
