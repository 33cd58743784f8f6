#include "notify/usb_slots.h"

#include <vector>

#include "api/slot_table.h"

namespace qzr::notify {
namespace {
// Device-interface names compare without case: the system does not keep
// to one spelling between the link's name and the broadcast's.
bool SameDevice(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}
}  // namespace

void UsbSlots::Record(int32_t slot, const std::string& deviceName) {
    std::lock_guard<std::mutex> guard(lock_);
    if (deviceName.empty())
        devices_.erase(slot);
    else
        devices_[slot] = deviceName;
}

void UsbSlots::Forget(int32_t slot) {
    std::lock_guard<std::mutex> guard(lock_);
    devices_.erase(slot);
}

std::map<int32_t, std::string> UsbSlots::Snapshot() const {
    std::lock_guard<std::mutex> guard(lock_);
    return devices_;
}

// Only the records of slots that were disconnected go: a slot that is not
// connected yet (a USB connect that has recorded its device and not yet
// finished) keeps its record for the removal that will concern it.
void UsbSlots::DisconnectRecorded(const std::map<int32_t, std::string>& chosen) {
    if (chosen.empty()) return;
    std::vector<int32_t> taken =
        api::DisconnectSlotsWhere([&](int32_t slot, CAttendDevice&) { return chosen.count(slot) != 0; });
    std::lock_guard<std::mutex> guard(lock_);
    for (int32_t slot : taken) {
        auto it = devices_.find(slot);
        if (it != devices_.end() && it->second == chosen.at(slot)) devices_.erase(it);
    }
}

void UsbSlots::DisconnectDevice(const std::string& deviceName) {
    std::map<int32_t, std::string> chosen;
    for (const auto& [slot, name] : Snapshot())
        if (SameDevice(name, deviceName)) chosen.emplace(slot, name);
    DisconnectRecorded(chosen);
}

// The removal message names no device. With one USB terminal connected it
// can only mean that one; with more it could mean any, and cutting off the
// wrong terminal would cost the host a working connection, while the
// removed one's own device-change event, which names it, still comes.
void UsbSlots::DisconnectSoleSlot() {
    std::map<int32_t, std::string> live;
    for (const auto& [slot, name] : Snapshot())
        if (api::FindConnectedDevice(slot)) live.emplace(slot, name);
    if (live.size() == 1) DisconnectRecorded(live);
}

}  // namespace qzr::notify
