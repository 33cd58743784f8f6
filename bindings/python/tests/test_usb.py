"""USB-disk files, read and written without a terminal."""

import datetime
from pathlib import Path

import pytest

from qzrattend import (AttendanceRecord, QzrArgumentError, UsbEnrollmentEntry, UsbEnrollmentFile,
                       read_usb_attendance_log)


def template(enroll: int, fill: int) -> bytes:
    # enroll number, kind mark 1, index word, then the template's own bytes
    return enroll.to_bytes(4, "little") + b"\x01\x00\x00\x00" + bytes([fill]) * 808


def test_enrollment_file_round_trip(tmp_path: Path) -> None:
    block = (4).to_bytes(4, "little") + b"\x01\x20" + bytes(range(256)) * 68 + b"\x07" * 106
    written = UsbEnrollmentFile([
        UsbEnrollmentEntry(3, 0, data=template(3, 0xA5), user_text="Ana"),
        UsbEnrollmentEntry(3, 10, value=123456),
        UsbEnrollmentEntry(4, 12, data=block, user_text="Bo"),
    ])
    written.write(tmp_path / "users.dat")
    read = UsbEnrollmentFile.read(tmp_path / "users.dat")
    assert [(e.enroll_number, e.backup_number, e.value, e.user_text) for e in read] == [
        (3, 0, 0, "Ana"), (3, 10, 123456, "Ana"), (4, 12, 0, "Bo")]
    assert read.entries[0].data[8:] == template(3, 0xA5)[8:]
    assert read.entries[2].data == block
    # Entries are checked before the library sees any of them.
    with pytest.raises(ValueError):
        written.add(UsbEnrollmentEntry(5, 0, data=b"short"))
    with pytest.raises(ValueError):
        written.add(UsbEnrollmentEntry(5, 10, value=1, user_text="seven!!"))
    with pytest.raises(QzrArgumentError) as missing:
        UsbEnrollmentFile.read(tmp_path / "missing.dat")
    assert missing.value.code == -5


def test_attendance_log_file(tmp_path: Path) -> None:
    log = tmp_path / "attend.txt"
    log.write_bytes(b"No   flag  EnNo  Verify  Attend  DateTime\r\n"
                    b"1    000012  1  0  2024/05/06  08:30:05\r\n"
                    b"2    000013  3  1  2024/05/06  17:45:00\r\n")
    assert read_usb_attendance_log(log) == [
        AttendanceRecord(12, 1, 0, datetime.datetime(2024, 5, 6, 8, 30, 5)),
        AttendanceRecord(13, 3, 1, datetime.datetime(2024, 5, 6, 17, 45)),
    ]
