/*
 * XORs each byte with the parser's own constant, so the two cannot drift apart.
 */
#include "support/scramble.h"

#include "usbfile/usb_log_parser.h"

namespace qzr::test {

std::string Scramble(std::string text) {
    for (char& c : text) c = static_cast<char>(static_cast<unsigned char>(c) ^ usbfile::kScrambleByte);
    return text;
}

}  // namespace qzr::test
