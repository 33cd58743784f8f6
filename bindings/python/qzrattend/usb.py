"""The files that terminals write to (and read from) a USB disk. No terminal
is needed: the library reads and writes them on its offline device, which
this module uses under one process-wide lock."""

import ctypes
import os
import tempfile
import threading
from dataclasses import dataclass
from typing import Callable, Iterable, Iterator, List, Optional, Tuple, TypeVar

from . import _raw
from ._convert import byte_buffer, byte_input, decode, encode, text_buffer, text_out
from ._library import library
from .errors import check
from .terminal import LARGE_BACKUP_SIZE, TEMPLATE_SIZE, VALUE_BACKUPS, AttendanceRecord, ManagementRecord, log_time

# Any slot that is not connected reaches the offline device; 0 never is.
_OFFLINE = 0
_lock = threading.Lock()
T = TypeVar("T")
USER_TEXT_SIZE = 64  # at most 8 characters come out
USER_TEXT_LIMIT = 6  # bytes of 8-bit text a new user's text may have


def _path(path: "os.PathLike[str] | str") -> bytes:
    return encode(os.fspath(path))


def _read_log_file(path: "os.PathLike[str] | str", load: str,
                   step: Callable[[ctypes.CDLL, str], Tuple[int, Optional[T]]]) -> List[T]:
    lib = library()
    context = "reading %s" % os.fspath(path)
    records: List[T] = []
    with _lock:
        check(getattr(lib, load)(_OFFLINE, _path(path)), context)
        while True:
            code, record = step(lib, context)
            if code == _raw.QZR_E_NO_MORE:
                return records
            check(code, context)
            assert record is not None
            records.append(record)


def read_usb_attendance_log(path: "os.PathLike[str] | str") -> List[AttendanceRecord]:
    """Every record of an attendance-log file that a terminal wrote (plain or
    scrambled)."""
    enroll, verify, attend, when = ctypes.c_int32(), ctypes.c_int32(), ctypes.c_int32(), ctypes.c_double()

    def step(lib: ctypes.CDLL, context: str) -> Tuple[int, Optional[AttendanceRecord]]:
        code = lib.TQ_GetGeneralLogData(_OFFLINE, ctypes.byref(enroll), ctypes.byref(verify), ctypes.byref(attend),
                                        ctypes.byref(when))
        if code != _raw.QZR_OK:
            return code, None
        return code, AttendanceRecord(enroll.value, verify.value, attend.value, log_time(when.value, context))
    return _read_log_file(path, "TQ_USBLoadGeneralLogDataFromFile", step)


def read_usb_management_log(path: "os.PathLike[str] | str") -> List[ManagementRecord]:
    """Every record of a management-log file that a terminal wrote."""
    manager, enroll, operation, verify = ctypes.c_int32(), ctypes.c_int32(), ctypes.c_int32(), ctypes.c_int32()
    when = ctypes.c_double()

    def step(lib: ctypes.CDLL, context: str) -> Tuple[int, Optional[ManagementRecord]]:
        code = lib.TQ_GetSuperLogData(_OFFLINE, ctypes.byref(manager), ctypes.byref(enroll), ctypes.byref(operation),
                                      ctypes.byref(verify), ctypes.byref(when))
        if code != _raw.QZR_OK:
            return code, None
        return code, ManagementRecord(manager.value, enroll.value, operation.value, verify.value,
                                      log_time(when.value, context))
    return _read_log_file(path, "TQ_USBLoadSuperLogDataFromFile", step)


@dataclass(frozen=True)
class UsbEnrollmentEntry:
    """One backup of one user. Backups 0 to 9 and 12 carry `data` (816 and
    17520 bytes), backups 10 and 11 `value`."""
    enroll_number: int
    backup_number: int
    data: bytes = b""
    value: int = 0
    user_text: str = ""


class UsbEnrollmentFile:
    """The users of a USB enrollment file (QZRUser.dat): read one with
    UsbEnrollmentFile.read(path), or add entries and write(path)."""

    def __init__(self, entries: Iterable[UsbEnrollmentEntry] = ()) -> None:
        self.entries: List[UsbEnrollmentEntry] = []
        for entry in entries:
            self.add(entry)

    def __iter__(self) -> Iterator[UsbEnrollmentEntry]:
        return iter(self.entries)

    def __len__(self) -> int:
        return len(self.entries)

    @classmethod
    def read(cls, path: "os.PathLike[str] | str") -> "UsbEnrollmentFile":
        """Reads a file; a name without a dot gets ".dat", a directory
        "QZRUser.dat"."""
        lib = library()
        context = "reading %s" % os.fspath(path)
        enroll, backup, value = ctypes.c_int32(), ctypes.c_int32(), ctypes.c_int32()
        data = byte_buffer(LARGE_BACKUP_SIZE)
        text = text_buffer(USER_TEXT_SIZE)
        out = text_out(text)
        found = cls()
        with _lock:
            check(lib.TQ_USBReadAllEnrollDataFromFile(_OFFLINE, _path(path)), context)
            while True:
                code = lib.TQ_USBGetOneEnrollData(_OFFLINE, ctypes.byref(enroll), ctypes.byref(backup), data,
                                                  ctypes.byref(value), out)
                if code == _raw.QZR_E_NO_MORE:
                    return found
                check(code, context)
                if backup.value in VALUE_BACKUPS:
                    entry = UsbEnrollmentEntry(enroll.value, backup.value, value=value.value, user_text=decode(text))
                else:
                    size = LARGE_BACKUP_SIZE if backup.value == 12 else TEMPLATE_SIZE
                    entry = UsbEnrollmentEntry(enroll.value, backup.value, data=bytes(data)[:size],
                                               user_text=decode(text))
                found.entries.append(entry)

    def add(self, entry: UsbEnrollmentEntry) -> None:
        """Adds one backup; checked here, so that write() never leaves the
        library with half a table."""
        if entry.enroll_number < 1:
            raise ValueError("user numbers start at 1")
        if entry.backup_number in VALUE_BACKUPS:
            if entry.data:
                raise ValueError("backups 10 and 11 are values, not data")
        elif 0 <= entry.backup_number <= 9 or entry.backup_number == 12:
            size = LARGE_BACKUP_SIZE if entry.backup_number == 12 else TEMPLATE_SIZE
            if len(entry.data) != size:
                raise ValueError("backup %d takes %d bytes" % (entry.backup_number, size))
        else:
            raise ValueError("backup number %d is not 0 to 12" % entry.backup_number)
        if len(encode(entry.user_text)) > USER_TEXT_LIMIT:
            raise ValueError("a user text holds at most %d bytes" % USER_TEXT_LIMIT)
        self.entries.append(entry)

    def write(self, path: "os.PathLike[str] | str") -> None:
        """Writes every entry as an enrollment file (the first entry of a user
        gives its text)."""
        lib = library()
        context = "writing %s" % os.fspath(path)
        with _lock:
            try:
                for entry in self.entries:
                    data: Optional[ctypes.Array[ctypes.c_uint8]] = byte_input(entry.data) if entry.data else None
                    check(lib.TQ_USBSetOneEnrollData(_OFFLINE, entry.enroll_number, entry.backup_number, data,
                                                     entry.value, encode(entry.user_text)), context)
                check(lib.TQ_USBWriteAllEnrollDataToFile(_OFFLINE, _path(path)), context)
            except BaseException:
                _discard_table(lib)
                raise


def _discard_table(lib: ctypes.CDLL) -> None:
    # A table the sets began stays in the library until a write; writing it
    # somewhere of our own drops it, so the next write starts empty.
    with tempfile.TemporaryDirectory() as scratch:
        lib.TQ_USBWriteAllEnrollDataToFile(_OFFLINE, _path(os.path.join(scratch, "discarded.dat")))
