"""A connected terminal: the Pythonic layer over one slot of the library."""

import ctypes
import datetime
import threading
from dataclasses import dataclass
from types import TracebackType
from typing import Callable, Dict, Iterator, List, Optional, Tuple, Type, TypeVar, Union

from . import _raw
from ._convert import (byte_buffer, byte_input, decode, encode, from_ole, text_buffer, text_out, to_ole)
from ._library import library
from .errors import QzrNoConnection, check, error_for

DEFAULT_PORT = 5005
TEMPLATE_SIZE = 816  # backups 0 to 9
LARGE_BACKUP_SIZE = 17520  # backup 12
VALUE_BACKUPS = (10, 11)
PHOTO_SIZE = 15008
PRODUCT_TEXT_SIZE = 256
# A user-info text holds at most 17 characters; in UTF-8 each may take 3
# bytes, in a double-byte code page 2. This leaves room for all of them.
USER_INFO_TEXT_SIZE = 128
USER_INFO_TEXT_LIMITS = (15, 17, 15)
SETTING_KINDS = (1, 2, 3, 4, 5, 6, 7, 8, 9, 40)


@dataclass(frozen=True)
class AttendanceRecord:
    """One punch of the attendance log."""
    enroll_number: int
    verify_code: int
    attend_code: int
    time: datetime.datetime


@dataclass(frozen=True)
class ManagementRecord:
    """One entry of the management log: what a manager did to a user."""
    manager_number: int
    enroll_number: int
    operation_code: int
    verify_code: int
    time: datetime.datetime


@dataclass(frozen=True)
class User:
    """An enrolled user of the terminal's user list, with the backups it holds."""
    enroll_number: int
    privilege: int
    enabled: bool
    backups: Tuple[int, ...]


@dataclass(frozen=True)
class UserInfo:
    """A user's information record. `date` None means none; texts hold at most
    15, 17 and 15 characters."""
    option: int = 0
    flag: bool = False
    date: Optional[datetime.date] = None
    text1: str = ""
    text2: str = ""
    text3: str = ""


def _timeout_ms(timeout: Optional[float]) -> int:
    if timeout is None:
        return 0  # the link's default
    if not timeout > 0:
        raise ValueError("timeout must be a positive number of seconds")
    return max(1, round(timeout * 1000))


def _backup_size(backup_number: int) -> int:
    if 0 <= backup_number <= 9:
        return TEMPLATE_SIZE
    if backup_number == 12:
        return LARGE_BACKUP_SIZE
    if backup_number in VALUE_BACKUPS:
        raise ValueError("backups 10 and 11 are values: use read_backup_value / write_backup_value")
    raise ValueError("backup number %d is not 0 to 12" % backup_number)


def log_time(value: float, context: str) -> datetime.datetime:
    """A log record's time; the library hands out only records whose time
    passed its checks, so a value that is no date is bad data."""
    when = from_ole(value)
    if when is None:
        raise error_for(_raw.QZR_E_BAD_DATA, context + " (a record time of %r)" % value)
    return when


R = TypeVar("R")
# One step of a walk: the result code, and the record when it is QZR_OK.
Step = Tuple[int, Optional[R]]


def _read_log(walk: Callable[[], "Step[R]"], context: str, still_current: Callable[[], bool]) -> Iterator[R]:
    while True:
        if not still_current():
            raise RuntimeError("another download on this terminal replaced the log being walked")
        code, record = walk()
        if code == _raw.QZR_E_NO_MORE:
            return
        check(code, context)
        assert record is not None
        yield record


class Status:
    """The terminal's status counters; each property asks the terminal."""

    def __init__(self, terminal: "Terminal") -> None:
        self._terminal = terminal

    def __getitem__(self, index: int) -> int:
        """Counter `index`, 0 to 23."""
        return self._terminal._get_int(_raw_call("TQ_GetDeviceStatus"), index, "reading status counter %d" % index)

    @property
    def managers(self) -> int:
        """Users with a privilege."""
        return self[0]

    @property
    def users(self) -> int:
        return self[1]

    @property
    def templates(self) -> int:
        """Backups 0 to 9 of all users."""
        return self[2]

    @property
    def backups_10(self) -> int:
        return self[3]

    @property
    def backups_11(self) -> int:
        return self[4]

    @property
    def backups_12(self) -> int:
        return self[5]

    @property
    def user_infos(self) -> int:
        return self[6]

    @property
    def photos(self) -> int:
        return self[7]

    @property
    def new_attendance_records(self) -> int:
        """Attendance records not yet read with new_only=True."""
        return self[8]

    @property
    def new_management_records(self) -> int:
        return self[9]

    @property
    def attendance_records(self) -> int:
        return self[10]

    @property
    def management_records(self) -> int:
        return self[11]

    @property
    def log_photos(self) -> int:
        return self[12]

    @property
    def recorded_files(self) -> int:
        return self[13]


class Settings:
    """The terminal's numbered settings (kinds 1 to 9 and 40), read and
    written by kind: `terminal.settings[3] = 10`. The library knows them only
    by number; kind 40 is also the bell setting."""

    def __init__(self, terminal: "Terminal") -> None:
        self._terminal = terminal

    def __getitem__(self, kind: int) -> int:
        return self._terminal._get_int(_raw_call("TQ_GetDeviceInfo"), kind, "reading setting %d" % kind)

    def __setitem__(self, kind: int, value: int) -> None:
        # The value travels in the low 16 bits of code * 65536 + value: a
        # larger one would spill into the code and change another setting.
        if not 0 <= value <= 0xFFFF:
            raise ValueError("a setting takes a value from 0 to 65535")
        self._terminal._call(_raw_call("TQ_SetDeviceInfo"), "changing setting %d" % kind, kind, value)

    def as_dict(self) -> Dict[int, int]:
        """Every setting kind and its value."""
        return {kind: self[kind] for kind in SETTING_KINDS}

    @property
    def bell_setting(self) -> int:
        return self[40]

    @bell_setting.setter
    def bell_setting(self, value: int) -> None:
        self[40] = value


def _raw_call(name: str) -> Callable[..., int]:
    function: Callable[..., int] = getattr(library(), name)
    return function


class Terminal:
    """One connection to one terminal. Make it with connect_net,
    connect_serial or connect_usb; `with` disconnects at the end.

    Calls on one terminal are serialised by the object (the library forbids
    overlapping calls on a slot). Every buffer the library fills belongs to
    the binding and is copied into bytes or str before a method returns.
    """

    def __init__(self, slot: int, description: str) -> None:
        """Takes over a slot that a connect export returned; use the connect_*
        class methods instead."""
        self._slot = slot
        self._description = description
        self._lock = threading.RLock()
        self._downloads = 0  # counts downloads, so that a walk can tell it was replaced
        self.status = Status(self)
        self.settings = Settings(self)

    # ---- connecting

    @classmethod
    def _connect(cls, description: str, connect: Callable[[], int]) -> "Terminal":
        slot = connect()
        if slot < 1:
            raise error_for(slot, "connecting to %s" % description)
        return cls(slot, description)

    @classmethod
    def connect_net(cls, host: str, port: int = DEFAULT_PORT, password: Optional[int] = None,
                    timeout: Optional[float] = None) -> "Terminal":
        """Connects over TCP. `password` is the terminal's 32-bit communication
        password (None: 0); `timeout` in seconds bounds the connect and each
        answer (None: the library's defaults, 5 s and 10 s)."""
        if not 1 <= port <= 65535:
            raise ValueError("port must be 1 to 65535")
        code = password or 0
        if not -0x80000000 <= code <= 0xFFFFFFFF:
            raise ValueError("the password is a 32-bit number")
        if code > 0x7FFFFFFF:
            code -= 0x100000000
        ms = _timeout_ms(timeout)
        address = encode(host)
        return cls._connect("%s:%d" % (host, port),
                            lambda: int(_raw_call("TQ_ConnectNet")(address, port, ms, code, 0)))

    @classmethod
    def connect_serial(cls, device: Union[str, int], machine_number: int = 0, baud: int = 0,
                       timeout: Optional[float] = None) -> "Terminal":
        """Connects over a serial line: `device` is a device name ("/dev/ttyUSB0",
        "COM12") or a port number; `machine_number` the terminal's number on
        the line; `baud` 0 means 115200."""
        if isinstance(device, int):
            port, name = device, b""
        else:
            port, name = 0, encode(device)
        ms = _timeout_ms(timeout)
        return cls._connect("serial %s (machine %d)" % (device, machine_number),
                            lambda: int(_raw_call("TQ_ConnectComm")(machine_number, port, baud, name, ms, 0)))

    @classmethod
    def connect_usb(cls, machine_number: int = 0) -> "Terminal":
        """Connects to the USB terminal with that machine number (0: the first)."""
        return cls._connect("USB terminal %d" % machine_number,
                            lambda: int(_raw_call("TQ_ConnectUSB")(machine_number, 0)))

    def close(self) -> None:
        """Disconnects; harmless when already closed."""
        with self._lock:
            if self._slot > 0:
                _raw_call("TQ_DisConnect")(self._slot)
                self._slot = 0

    def __enter__(self) -> "Terminal":
        return self

    def __exit__(self, kind: Optional[Type[BaseException]], value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> None:
        self.close()

    def __repr__(self) -> str:
        state = "slot %d" % self._slot if self._slot > 0 else "closed"
        return "<Terminal %s, %s>" % (self._description, state)

    # ---- plumbing

    def _live_slot(self, context: str) -> int:
        if self._slot < 1:
            raise QzrNoConnection(_raw.QZR_NOT_CONNECTED, context + " (the terminal was closed)")
        return self._slot

    def _call(self, function: Callable[..., int], context: str, *args: object) -> None:
        with self._lock:
            check(int(function(self._live_slot(context), *args)), context)

    def _get_int(self, function: Callable[..., int], index: int, context: str) -> int:
        value = ctypes.c_int32()
        self._call(function, context, index, ctypes.byref(value))
        return value.value

    # ---- terminal control

    def enable_device(self, enabled: bool = True) -> None:
        """Enables (or disables) the terminal's keypad and sensor."""
        self._call(_raw_call("TQ_EnableDevice"), "enabling the terminal" if enabled else "disabling the terminal",
                   1 if enabled else 0)

    def power_off(self) -> None:
        self._call(_raw_call("TQ_PowerOffDevice"), "powering the terminal off")

    @property
    def clock(self) -> datetime.datetime:
        """The terminal's clock (its local time, naive)."""
        value = ctypes.c_double()
        self._call(_raw_call("TQ_GetDeviceTime"), "reading the clock", ctypes.byref(value))
        when = from_ole(value.value)
        if when is None or value.value == 0.0:
            raise error_for(_raw.QZR_E_BAD_DATA, "reading the clock (the terminal's clock holds no date)")
        return when

    @clock.setter
    def clock(self, when: datetime.datetime) -> None:
        self._call(_raw_call("TQ_SetDeviceTime"), "setting the clock", to_ole(when))

    def product_data(self, item: int) -> str:
        """Product data item 1 to 8 as text."""
        buffer = text_buffer(PRODUCT_TEXT_SIZE)
        self._call(_raw_call("TQ_GetProductData"), "reading product data %d" % item, item, buffer)
        return decode(buffer)

    # ---- logs

    def _walk(self, load: str, read_flag: int, walk: Callable[[int], "Step[R]"], context: str) -> Iterator[R]:
        with self._lock:
            code = int(_raw_call(load)(self._live_slot(context), read_flag))
            self._downloads += 1
            mine = self._downloads
        if code == _raw.QZR_E_EMPTY:
            return iter(())
        check(code, context)

        def step() -> "Step[R]":
            with self._lock:
                return walk(self._live_slot(context))
        return _read_log(step, context, lambda: self._downloads == mine)

    def attendance_logs(self, new_only: bool = True) -> Iterator[AttendanceRecord]:
        """Downloads the attendance log and walks it. With new_only the
        terminal hands out only the records not read before and marks them
        read. The download happens at the call; the records come as the
        iterator is consumed (another download on this terminal ends it with
        RuntimeError)."""
        enroll, verify, attend, when = ctypes.c_int32(), ctypes.c_int32(), ctypes.c_int32(), ctypes.c_double()
        function = _raw_call("TQ_GetGeneralLogData")
        context = "reading the attendance log"

        def walk(slot: int) -> "Step[AttendanceRecord]":
            code = int(function(slot, ctypes.byref(enroll), ctypes.byref(verify), ctypes.byref(attend),
                                ctypes.byref(when)))
            if code != _raw.QZR_OK:
                return code, None
            return code, AttendanceRecord(enroll.value, verify.value, attend.value, log_time(when.value, context))
        return self._walk("TQ_LoadGeneralLogData", 1 if new_only else 0, walk, "downloading the attendance log")

    def management_logs(self, new_only: bool = True) -> Iterator[ManagementRecord]:
        """Downloads the management log and walks it; as attendance_logs."""
        manager, enroll, operation, verify = ctypes.c_int32(), ctypes.c_int32(), ctypes.c_int32(), ctypes.c_int32()
        when = ctypes.c_double()
        function = _raw_call("TQ_GetSuperLogData")
        context = "reading the management log"

        def walk(slot: int) -> "Step[ManagementRecord]":
            code = int(function(slot, ctypes.byref(manager), ctypes.byref(enroll), ctypes.byref(operation),
                                ctypes.byref(verify), ctypes.byref(when)))
            if code != _raw.QZR_OK:
                return code, None
            return code, ManagementRecord(manager.value, enroll.value, operation.value, verify.value,
                                          log_time(when.value, context))
        return self._walk("TQ_LoadSuperLogData", 1 if new_only else 0, walk, "downloading the management log")

    def clear_attendance_log(self) -> None:
        """Erases the attendance log in the terminal."""
        self._call(_raw_call("TQ_EmptyGeneralLogData"), "erasing the attendance log")

    def clear_management_log(self) -> None:
        self._call(_raw_call("TQ_EmptySuperLogData"), "erasing the management log")

    # ---- users and enrollment backups

    def users(self) -> List[User]:
        """The user list, one entry per user in number order."""
        context = "downloading the user list"
        enroll, backup, privilege, enabled = ctypes.c_int32(), ctypes.c_int32(), ctypes.c_int32(), ctypes.c_int32()
        found: List[User] = []
        with self._lock:
            slot = self._live_slot(context)
            code = int(_raw_call("TQ_ReadAllUserID")(slot))
            self._downloads += 1
            if code == _raw.QZR_E_EMPTY:
                return found
            check(code, context)
            walk = _raw_call("TQ_GetAllUserID")
            while True:
                code = int(walk(slot, ctypes.byref(enroll), ctypes.byref(backup), ctypes.byref(privilege),
                                ctypes.byref(enabled)))
                if code == _raw.QZR_E_NO_MORE:
                    return found
                check(code, "reading the user list")
                if found and found[-1].enroll_number == enroll.value:
                    last = found[-1]
                    found[-1] = User(last.enroll_number, last.privilege, last.enabled,
                                     last.backups + (backup.value,))
                else:
                    found.append(User(enroll.value, privilege.value, enabled.value != 0, (backup.value,)))

    def read_backup(self, enroll_number: int, backup_number: int) -> bytes:
        """Backup 0 to 9 (816 bytes) or 12 (17520 bytes) of a user."""
        size = _backup_size(backup_number)
        data, value = byte_buffer(LARGE_BACKUP_SIZE), ctypes.c_int32()
        self._call(_raw_call("TQ_GetEnrollData"), "reading backup %d of user %d" % (backup_number, enroll_number),
                   enroll_number, backup_number, data, ctypes.byref(value))
        return bytes(data)[:size]

    def read_backup_value(self, enroll_number: int, backup_number: int) -> int:
        """Backup 10 or 11 of a user, a 32-bit value."""
        if backup_number not in VALUE_BACKUPS:
            raise ValueError("only backups 10 and 11 are values")
        data, value = byte_buffer(LARGE_BACKUP_SIZE), ctypes.c_int32()
        self._call(_raw_call("TQ_GetEnrollData"), "reading backup %d of user %d" % (backup_number, enroll_number),
                   enroll_number, backup_number, data, ctypes.byref(value))
        return value.value

    def write_backup(self, enroll_number: int, backup_number: int, data: bytes) -> None:
        """Writes backup 0 to 9 (816 bytes) or 12 (17520 bytes) of a user."""
        size = _backup_size(backup_number)
        if len(data) != size:
            raise ValueError("backup %d takes %d bytes, not %d" % (backup_number, size, len(data)))
        self._call(_raw_call("TQ_PutEnrollData"), "writing backup %d of user %d" % (backup_number, enroll_number),
                   enroll_number, backup_number, byte_input(data), 0)

    def write_backup_value(self, enroll_number: int, backup_number: int, value: int) -> None:
        if backup_number not in VALUE_BACKUPS:
            raise ValueError("only backups 10 and 11 are values")
        self._call(_raw_call("TQ_PutEnrollData"), "writing backup %d of user %d" % (backup_number, enroll_number),
                   enroll_number, backup_number, byte_input(b""), value)

    def delete_backup(self, enroll_number: int, backup_number: int) -> None:
        self._call(_raw_call("TQ_DeleteEnrollData"), "deleting backup %d of user %d" % (backup_number, enroll_number),
                   enroll_number, backup_number)

    def save_enrollment(self) -> None:
        """Has the terminal save its enrollment data."""
        self._call(_raw_call("TQ_SaveEnrollData"), "saving the enrollment data")

    def enable_user(self, enroll_number: int, enabled: bool = True) -> None:
        self._call(_raw_call("TQ_EnableUser"), "enabling user %d" % enroll_number, enroll_number, 1 if enabled else 0)

    def set_privilege(self, enroll_number: int, privilege: int) -> None:
        """Sets a user's privilege, 0 or 1."""
        self._call(_raw_call("TQ_ModifyPrivilege"), "setting the privilege of user %d" % enroll_number,
                   enroll_number, privilege)

    # ---- user information and photos

    def get_user_info(self, enroll_number: int) -> UserInfo:
        context = "reading the information of user %d" % enroll_number
        option, flag, date = ctypes.c_int32(), ctypes.c_int32(), ctypes.c_double()
        texts = [text_buffer(USER_INFO_TEXT_SIZE) for _ in range(3)]
        outs = [text_out(t) for t in texts]
        reserved = ctypes.c_int32()  # never written, but the export refuses a null one
        self._call(_raw_call("TQ_GetOneUserInfo"), context, enroll_number, ctypes.byref(option), ctypes.byref(flag),
                   ctypes.byref(date), outs[0], outs[1], outs[2], ctypes.byref(reserved))
        when = from_ole(date.value) if date.value != 0.0 else None
        return UserInfo(option.value, flag.value != 0, when.date() if when else None,
                        decode(texts[0]), decode(texts[1]), decode(texts[2]))

    def set_user_info(self, enroll_number: int, info: UserInfo) -> None:
        """Writes a user's information record. A date must lie after 1900 (the
        record holds no other); texts longer than the record holds are
        refused rather than cut."""
        if info.date is not None and info.date.year <= 1900:
            raise ValueError("a user-info date must lie after 1900")
        texts = (info.text1, info.text2, info.text3)
        for number, (text, limit) in enumerate(zip(texts, USER_INFO_TEXT_LIMITS), 1):
            if len(text.encode("utf-16-le")) // 2 > limit:
                raise ValueError("text%d holds at most %d characters" % (number, limit))
        date = to_ole(datetime.datetime(info.date.year, info.date.month, info.date.day)) if info.date else 0.0
        self._call(_raw_call("TQ_SetOneUserInfo"), "writing the information of user %d" % enroll_number,
                   enroll_number, info.option, 1 if info.flag else 0, date, *(encode(t) for t in texts))

    def delete_user_info(self, enroll_number: int) -> None:
        self._call(_raw_call("TQ_DeleteOneUserInfo"), "deleting the information of user %d" % enroll_number,
                   enroll_number)

    def _photo(self, context: str, function: str, *args: object) -> bytes:
        data, length = byte_buffer(PHOTO_SIZE), ctypes.c_int32()
        self._call(_raw_call(function), context, *args, data, ctypes.byref(length))
        if not 0 <= length.value <= PHOTO_SIZE:
            raise error_for(_raw.QZR_E_BAD_DATA, context + " (length %d)" % length.value)
        return bytes(data)[:length.value]

    def get_photo(self, enroll_number: int) -> bytes:
        return self._photo("reading the photo of user %d" % enroll_number, "TQ_GetPhotoData", enroll_number)

    def set_photo(self, enroll_number: int, photo: bytes) -> None:
        """Writes a user's photo, up to 15008 bytes."""
        if len(photo) > PHOTO_SIZE:
            raise ValueError("a photo holds at most %d bytes" % PHOTO_SIZE)
        self._call(_raw_call("TQ_SetPhotoData"), "writing the photo of user %d" % enroll_number, enroll_number,
                   byte_input(photo), len(photo))

    def delete_photo(self, enroll_number: int) -> None:
        self._call(_raw_call("TQ_DeletePhoto"), "deleting the photo of user %d" % enroll_number, enroll_number)

    def get_log_photo(self, enroll_number: int, when: datetime.datetime) -> bytes:
        """The photo taken at the log entry of that user and time."""
        return self._photo("reading the photo of user %d at %s" % (enroll_number, when), "TQ_GetPhotoDataforLog",
                           enroll_number, when.year, when.month, when.day, when.hour, when.minute, when.second)
