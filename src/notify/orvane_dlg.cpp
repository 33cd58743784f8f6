#include "notify/orvane_dlg.h"

#include "api/globals.h"

namespace qzr::notify {

COrvaneDlg::COrvaneDlg() = default;
COrvaneDlg::~COrvaneDlg() = default;

void COrvaneDlg::EnsureCreated() { created_ = true; }

COrvaneDlg& NotificationWindow() { return api::Globals().notifyWindow; }

void OnUsbConnect(int32_t, int32_t) { NotificationWindow().EnsureCreated(); }

}  // namespace qzr::notify
