// Scrambled log files are made from plain ones in the tests, never shipped.
#pragma once

#include <string>

namespace qzr::test {

// Every byte XORed with the terminals' scramble byte; applied twice it gives
// the plain text back.
std::string Scramble(std::string text);

}  // namespace qzr::test
