/*
 * Turns a result code into an error a person can act on. Check lets QZR_OK pass and hands other
 * codes to Fail, which has Describe join the caller's words, the code's name from the library and
 * a hint, by default from the table, and throws the text as a Failure that still carries the code.
 */
#include "errors.h"

#include <fmt/format.h>

#include "qzrattend_result.h"

namespace qzr::cli {
namespace {

// What to try, by code; the names and meanings come from the header.
struct CodeHint {
    int32_t code;
    const char* hint;
};

// Find takes the first entry that matches, so a second entry for the same code would never be
// shown.
const CodeHint kHints[] = {
    {QZR_OK, "nothing to do"},
    {QZR_NOT_CONNECTED, "the connection is gone or the library is out of memory: connect again"},
    {QZR_E_DEVICE, "the terminal reported an error: check its state and try again"},
    {QZR_E_NO_CONNECTION, "is the terminal on and the address right?"},
    {QZR_E_BAD_DATA, "the data failed its checks: try again, or check that the file is the right kind"},
    {QZR_E_ARGUMENT, "check the arguments; for a file, check that it exists and can be read"},
    {QZR_E_WRITE_REFUSED, "the terminal refused the write: is its memory full, or the data valid?"},
    {QZR_E_NO_MORE, "there is nothing further to read, or the table is full"},
    {QZR_E_EMPTY, "there is nothing to transfer"},
    {QZR_E_NO_MEMORY, "the download failed or memory ran short: try again"},
    {QZR_E_DEVICE_1, "the terminal reported error 1: check its manual"},
    {QZR_E_DEVICE_2, "the terminal reported error 2: check its manual"},
    {QZR_E_DEVICE_6, "the terminal reported error 6: check its manual"},
    {QZR_E_DEVICE_9, "the terminal reported error 9: check its manual"},
    {QZR_E_TIMEOUT, "the terminal did not answer in time: is it on, and is --timeout long enough?"},
    {QZR_E_LINK_LOST, "the link dropped: check the cable or the network and run it again"},
    {QZR_E_CHECKSUM, "frames kept failing their checksum: check the cable, or try a lower --baud"},
    {QZR_E_UNKNOWN_CMD, "the terminal does not know this command: its firmware may be older"},
    {QZR_E_PROTOCOL, "the answer broke the protocol: is a terminal really listening there?"},
};

const CodeHint* Find(int32_t code) {
    for (const CodeHint& c : kHints)
        if (c.code == code) return &c;
    return nullptr;
}

}  // namespace

std::string CodeName(int32_t code) {
    // A null name must not reach the std::string, whose constructor needs a real text.
    const char* name = QZR_ResultName(code);
    return name ? name : "unnamed code";
}

std::string Hint(int32_t code) {
    const CodeHint* c = Find(code);
    // A code without an entry makes Find return null; the fallback text keeps that from being
    // dereferenced.
    return c ? c->hint : "the library returned a code this tool does not know: update the tool";
}

std::string Describe(int32_t code, const std::string& what, const std::string& hint) {
    // An empty hint stands for the table's, so a caller cannot ask for none. For -3 and "reading"
    // the text starts with "reading (QZR_E_TIMEOUT, -3): ".
    return fmt::format("{} ({}, {}): {}", what, CodeName(code), code, hint.empty() ? Hint(code) : hint);
}

void Fail(int32_t code, const std::string& what, const std::string& hint) {
    throw Failure(Describe(code, what, hint), code);
}

void Check(int32_t code, const std::string& what) {
    if (code != QZR_OK) Fail(code, what);
}

}  // namespace qzr::cli
