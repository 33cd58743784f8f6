// Which USB device each slot that TQ_ConnectUSB connected uses, so that the
// removal of a terminal disconnects its own slot and nothing else.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace qzr::notify {

class UsbSlots {
public:
    // After a successful USB connect: the device the slot's link uses.
    void Record(int32_t slot, const std::string& deviceName);
    // The slot no longer holds the connection it was recorded with. Every
    // way out of a USB connection (TQ_DisConnect, a removal, the next
    // connect of the slot) comes here, so a record never outlives its link.
    void Forget(int32_t slot);

    // A device's removal: disconnects, as TQ_DisConnect does, the slots
    // still connected to it.
    void DisconnectDevice(const std::string& deviceName);
    // A removal that names no device: disconnects the USB slot only when
    // there is exactly one.
    void DisconnectSoleSlot();

private:
    std::map<int32_t, std::string> Snapshot() const;
    void DisconnectRecorded(const std::map<int32_t, std::string>& chosen);

    mutable std::mutex lock_;
    std::map<int32_t, std::string> devices_;
};

}  // namespace qzr::notify
