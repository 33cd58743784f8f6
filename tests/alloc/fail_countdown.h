// Fails one chosen allocation: the nth from the moment it is armed, counting
// every operator new of this program, download blocks and text results.
#pragma once

namespace qzr::test {

void FailAllocation(long nth);
// Disarms; true when the chosen allocation was reached and failed.
bool StopFailing();

}  // namespace qzr::test
