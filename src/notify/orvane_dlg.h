// The hidden notification window that hears the system's device-change
// messages once a USB terminal has been connected.
#pragma once

#include <cstdint>

namespace qzr::notify {

class COrvaneDlg {
public:
    static constexpr int kTemplateId = 202;
    COrvaneDlg();
    ~COrvaneDlg();
    COrvaneDlg(const COrvaneDlg&) = delete;
    COrvaneDlg& operator=(const COrvaneDlg&) = delete;

    // Creates the window on the first call of the library's life only.
    void EnsureCreated();
    bool created() const { return created_; }

private:
    bool created_ = false;
};

// The library's one window object.
COrvaneDlg& NotificationWindow();

// The USB connect step: the first USB connect creates the window.
void OnUsbConnect(int32_t slot, int32_t machineNumber);

}  // namespace qzr::notify
