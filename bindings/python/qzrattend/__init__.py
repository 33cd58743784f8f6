"""Fingerprint time-attendance terminals over the QZRAttend library.

    from qzrattend import Terminal
    with Terminal.connect_net("192.168.1.201") as terminal:
        for record in terminal.attendance_logs(new_only=True):
            print(record.enroll_number, record.time)

The library is found through $QZRATTEND_LIBRARY, beside this package, or on
the system's search path. Failures raise QzrError (or a subclass) carrying
the library's result code and its name.
"""

from . import _raw as raw
from .errors import (QzrArgumentError, QzrBadData, QzrError, QzrNoConnection, QzrProtocolError, QzrRefused,
                     QzrTimeout)
from .terminal import (DEFAULT_PORT, SETTING_KINDS, AttendanceRecord, ManagementRecord, Settings, Status, Terminal,
                       User, UserInfo)
from .usb import UsbEnrollmentEntry, UsbEnrollmentFile, read_usb_attendance_log, read_usb_management_log

__all__ = [
    "raw", "QzrError", "QzrNoConnection", "QzrTimeout", "QzrRefused", "QzrProtocolError", "QzrBadData",
    "QzrArgumentError", "Terminal", "Status", "Settings", "AttendanceRecord", "ManagementRecord", "User", "UserInfo",
    "UsbEnrollmentEntry", "UsbEnrollmentFile", "read_usb_attendance_log", "read_usb_management_log", "DEFAULT_PORT",
    "SETTING_KINDS",
]
