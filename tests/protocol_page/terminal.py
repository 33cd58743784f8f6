#!/usr/bin/python3
"""A network terminal written from docs/protocol.md alone.

It keeps its state in plain Python objects (see TerminalState) and serves one
host at a time over TCP. It exists to show that the protocol page says enough
to build a terminal the library works with: it does what the page says and
nothing it does not say, so where it needed an answer the page did not give,
the page was mended.

    terminal.py [--host ADDR] [--port PORT] [--password N] [--window BYTES]
                [--version 1|2] [--announce FILE]
"""

import argparse
import calendar
import hashlib
import hmac
import os
import socket
import struct
import sys
import threading
import time

MARKER = b"\x51\xa5"
FRAME_VERSION = 1
PROTOCOL_VERSION = 2
HEADER = struct.Struct("<2sBBHHIIIHHII")  # bytes 0 to 31; the header check follows
HEADER_SIZE = 36
MAX_PAYLOAD = 65536

HELLO, WELCOME, REQUEST, ANSWER, GO, DATA, ACK, NAK, POWER_ON, BYE = range(1, 11)
OP_COMMAND, OP_READ, OP_WRITE = 0, 1, 2
ST_DONE, ST_REFUSED, ST_NO_COMMAND, ST_MISFIT = 0, 1, 2, 3
WELCOME_BUSY = 4

ERR_NO_USER, ERR_NOT_THERE, ERR_RANGE, ERR_OTHER_USER, ERR_NO_PROOF, ERR_BAD_PROOF = 1, 2, 3, 4, 5, 8

# How long a transfer waits for the host before it gives up, and how long a
# hello of a second host waits for a session that is just ending.
TRANSFER_SILENCE = 10.0
BUSY_GRACE = 0.3
MAX_RETRIES = 3

# --- CRC-32C ---------------------------------------------------------------


def _crc_table():
    table = []
    for n in range(256):
        c = n
        for _ in range(8):
            c = (c >> 1) ^ 0x82F63B78 if c & 1 else c >> 1
        table.append(c)
    return table


_CRC_TABLE = _crc_table()


def crc32c(data, crc=0):
    crc ^= 0xFFFFFFFF
    table = _CRC_TABLE
    for b in data:
        crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8)
    return crc ^ 0xFFFFFFFF


assert crc32c(b"123456789") == 0xE3069283

# --- Frames ----------------------------------------------------------------


class Frame:
    __slots__ = ("type", "address", "command", "id", "param", "reply2", "reply1", "status", "value", "payload",
                 "damaged")

    def __init__(self, type, address=0, command=0, id=0, param=0, reply2=0, reply1=0, status=0, value=0,
                 payload=b"", damaged=False):
        self.type, self.address, self.command, self.id = type, address, command, id
        self.param, self.reply2, self.reply1, self.status = param, reply2, reply1, status
        self.value, self.payload, self.damaged = value, payload, damaged

    def encode(self):
        head = HEADER.pack(MARKER, FRAME_VERSION, self.type, self.address, self.command, self.id, self.param,
                           self.reply2, self.reply1, self.status, self.value, len(self.payload))
        out = head + struct.pack("<I", crc32c(head))
        if self.payload:
            out += self.payload + struct.pack("<I", crc32c(self.payload))
        return out

    def __repr__(self):
        return "Frame(type=%d cmd=%d id=%d param=%d st=%d value=%d len=%d%s)" % (
            self.type, self.command, self.id, self.param, self.status, self.value, len(self.payload),
            " damaged" if self.damaged else "")


class Closed(Exception):
    pass


class FrameReader:
    """Decodes frames from a socket by the receiver's rules of section 1."""

    def __init__(self, sock):
        self.sock = sock
        self.buf = bytearray()

    def _fill(self, deadline):
        if deadline is None:
            self.sock.settimeout(None)
        else:
            left = deadline - time.monotonic()
            if left <= 0:
                raise socket.timeout()
            self.sock.settimeout(left)
        data = self.sock.recv(262144)
        if not data:
            raise Closed()
        self.buf += data

    def read(self, timeout=None):
        """The next frame (perhaps damaged); socket.timeout past the timeout."""
        deadline = None if timeout is None else time.monotonic() + timeout
        while True:
            at = self.buf.find(MARKER)
            if at < 0:
                # Keep a last byte that may begin a marker.
                del self.buf[:max(0, len(self.buf) - 1)]
                self._fill(deadline)
                continue
            del self.buf[:at]
            if len(self.buf) < HEADER_SIZE:
                self._fill(deadline)
                continue
            head = bytes(self.buf[:32])
            (check,) = struct.unpack_from("<I", self.buf, 32)
            fields = HEADER.unpack(head)
            ftype, length = fields[2], fields[11]
            if check != crc32c(head) or fields[1] != FRAME_VERSION or not 1 <= ftype <= 10 or length > MAX_PAYLOAD:
                del self.buf[:1]
                continue
            frame = Frame(ftype, fields[3], fields[4], fields[5], fields[6], fields[7], fields[8], fields[9],
                          fields[10])
            if length == 0:
                del self.buf[:HEADER_SIZE]
                return frame
            total = HEADER_SIZE + length + 4
            while len(self.buf) < total:
                self._fill(deadline)
            payload = bytes(self.buf[HEADER_SIZE:HEADER_SIZE + length])
            (pcheck,) = struct.unpack_from("<I", self.buf, HEADER_SIZE + length)
            del self.buf[:total]
            frame.payload = payload
            frame.damaged = pcheck != crc32c(payload)
            return frame

    def pending(self):
        return len(self.buf) > 0


# --- Record layouts (section 8) --------------------------------------------


def date_word(year, month, day, hour, minute):
    """The packed date word of a log record."""
    return ((year - 1900) << 2) | (month << 12) | (day << 16) | (hour << 21) | (minute << 26)


def request_minute(word):
    """(year, month, day, hour, minute) of a request date-time word."""
    return (word & 0xFFF, (word >> 12) & 0xF, (word >> 16) & 0x1F, (word >> 21) & 0x1F, (word >> 26) & 0x3F)


def attendance_record(enroll, attend, verify, when):
    year, month, day, hour, minute, second = when
    return struct.pack("<iBBBBI", enroll, 0, attend, verify, second, date_word(year, month, day, hour, minute))


def management_record(manager, enroll, operation, verify, when):
    year, month, day, hour, minute, second = when
    return struct.pack("<iiBBBBI", manager, enroll, 0, operation, verify, second,
                       date_word(year, month, day, hour, minute))


BACKUP_SIZES = {10: 12, 11: 12, 12: 17520}
TEMPLATE_SIZE, BACKUP12_SIZE, VALUE_SIZE = 816, 17520, 12
USER_INFO_SIZE, PHOTO_SIZE, PHOTO_MAX = 204, 15016, 15008
PRODUCT_SIZE = 296
PRODUCT_TEXT_OFFSETS = {3: 8, 4: 40, 5: 72, 6: 104, 1: 136, 7: 168, 8: 200}


def backup_size(number):
    return BACKUP_SIZES.get(number, TEMPLATE_SIZE)


def template_block(enroll, number, template):
    return struct.pack("<iHH", enroll, 1, number) + template.ljust(808, b"\0")[:808]


def backup12_block(enroll, body):
    return struct.pack("<iH", enroll, 0x2001) + body.ljust(17514, b"\0")[:17514]


def user_info_record(enroll, option, flag, date, text1, text2, text3):
    rec = bytearray(USER_INFO_SIZE)
    struct.pack_into("<iIHBB", rec, 0, enroll, 0, 1, option, 0 if flag else 1)
    if date:
        struct.pack_into("<HBB", rec, 64, *date)
    for text, offset, units in ((text1, 68, 15), (text3, 100, 15), (text2, 169, 17)):
        raw = text.encode("utf-16-le")
        assert len(raw) <= units * 2
        rec[offset:offset + len(raw)] = raw
    return bytes(rec)


def photo_record(enroll, photo):
    return struct.pack("<iHH", enroll, 1, len(photo)) + photo.ljust(PHOTO_MAX, b"\0")


def product_block(number, texts):
    block = bytearray(PRODUCT_SIZE)
    struct.pack_into("<HHi", block, 0, 1, 0, number)
    for item, offset in PRODUCT_TEXT_OFFSETS.items():
        raw = texts.get(item, "").encode("latin-1")
        assert len(raw) <= 31
        block[offset:offset + len(raw)] = raw
    struct.pack_into("<H", block, 2, sum(block))
    return bytes(block)


def is_date(year, month, day, hour=0, minute=0, second=0):
    return (1 <= month <= 12 and 1 <= day <= calendar.monthrange(year, month)[1] and hour <= 23 and minute <= 59
            and second <= 59 and year >= 1)


# Setting code: (lowest, highest); 40 is the bell setting.
SETTING_RANGES = {9: (0, 255), 10: (0, 2), 23: (0, 240), 24: (0, 1), 11: (0, 1000), 12: (0, 100), 22: (0, 60),
                  3: (3, 7), 28: (0, 1), 40: (0, 65535)}

# --- State -----------------------------------------------------------------


class User:

    def __init__(self, enroll, privilege=0, enabled=True):
        self.enroll = enroll
        self.privilege = privilege
        self.enabled = enabled
        self.backups = {}  # number -> block bytes (0-9, 12) or int (10, 11)
        self.info = None  # 204 bytes as written
        self.photo = None  # 15016 bytes as written
        self.pass_time = None  # 4 bytes: group, then three pass-time bytes


class RecordedFile:

    def __init__(self, minute, name, data):
        self.minute, self.name, self.data = minute, name, data


class TerminalState:
    """Everything the terminal holds; the test builds one and reads it back."""

    def __init__(self):
        self.machine_number = 1
        self.password = 0
        self.access_control = True
        self.super_log_format = 1
        self.general_log_format = 1
        self.enabled = True
        self.powered = True
        self.clock = (2024, 5, 6, 7, 8, 9)
        self.settings = {code: lo for code, (lo, hi) in SETTING_RANGES.items()}
        self.users = {}
        self.general_log, self.general_mark, self.general_handed = [], 0, 0
        self.super_log, self.super_mark, self.super_handed = [], 0, 0
        self.log_photos = []  # (enroll, (y, m, d, h, mi, s), photo record bytes)
        self.bell_table = bytes(72)
        self.door_status = 1
        self.pass_times = {}  # 1..50 -> 28 bytes
        self.group_pass_times = [bytes(3)] * 5
        self.group_match = bytes(20)
        self.recorded_files = []
        self.record_time = bytes(32)
        self.product = product_block(0, {})
        self.enroll_saves = 0
        self.writes_stored = 0
        self.lock = threading.RLock()

    def user(self, enroll, create=False):
        found = self.users.get(enroll)
        if found is None and create:
            found = self.users[enroll] = User(enroll)
        return found

    def counters(self):
        users = sorted(self.users.values(), key=lambda u: u.enroll)
        count = [0] * 24
        count[0] = sum(1 for u in users if u.privilege > 0)
        count[1] = len(users)
        count[2] = sum(1 for u in users for b in u.backups if b <= 9)
        for index, number in ((3, 10), (4, 11), (5, 12)):
            count[index] = sum(1 for u in users if number in u.backups)
        count[6] = sum(1 for u in users if u.info is not None)
        count[7] = sum(1 for u in users if u.photo is not None)
        count[8] = len(self.general_log) - min(self.general_mark, len(self.general_log))
        count[9] = len(self.super_log) - min(self.super_mark, len(self.super_log))
        count[10] = len(self.general_log)
        count[11] = len(self.super_log)
        count[12] = len(self.log_photos)
        count[13] = len(self.recorded_files)
        return count

    def user_list(self):
        out = bytearray()
        for u in sorted(self.users.values(), key=lambda u: u.enroll):
            flags = (u.privilege & 0xFF) | ((0 if u.enabled else 1) << 8)
            for number in u.backups:
                flags |= 1 << (16 + number - 10) if number >= 10 else 1 << (19 + number)
            out += struct.pack("<iI", u.enroll, flags)
        return bytes(out)

    def file_at(self, word):
        minute = request_minute(word)
        for f in self.recorded_files:
            if f.minute == minute:
                return f
        return None


class Refusal(Exception):
    """Ends a request with an Answer of status 1 and this error number."""

    def __init__(self, error):
        Exception.__init__(self, error)
        self.error = error


class Misfit(Exception):
    """Ends a request with an Answer of status 3."""


# --- Commands (the command table) ------------------------------------------


def signed(word):
    """An enroll number carried in a 32-bit word."""
    return word - (1 << 32) if word & 0x80000000 else word


def fixed_length(n, expected):
    if n != expected:
        raise Misfit()


class Commands:
    """The command table: each entry checks and carries out one request."""

    def __init__(self, state):
        self.s = state

    # Each handler returns (reply1, reply2) for commands, the data for reads,
    # and for writes is given the data; it raises Refusal or Misfit.

    def command(self, code, param, reply1, reply2):
        s = self.s
        if code == 129:
            if param not in (0, 1):
                raise Refusal(ERR_RANGE)
            s.enabled = param == 1
        elif code == 130:
            pass  # the caller powers off once the answer is out
        elif code == 146:
            s.enroll_saves += 1
        elif code == 147:
            u = self._user(param)
            if reply2 > 12:
                raise Refusal(ERR_RANGE)
            if reply2 not in u.backups:
                raise Refusal(ERR_NOT_THERE)
            del u.backups[reply2]
            if not u.backups:
                del s.users[u.enroll]
        elif code in (148, 149):
            self._user(param).enabled = code == 148
        elif code == 150:
            u = self._user(param)
            if reply2 > 255:
                raise Refusal(ERR_RANGE)
            u.privilege = reply2
        elif code == 154:
            self._holding(param, "info").info = None
        elif code == 158:
            self._holding(param, "photo").photo = None
        elif code == 162:
            if param == 1:
                s.super_mark = min(s.super_mark + s.super_handed, len(s.super_log))
                s.super_handed = 0
            elif param == 2:
                s.general_mark = min(s.general_mark + s.general_handed, len(s.general_log))
                s.general_handed = 0
            else:
                raise Refusal(ERR_RANGE)
        elif code == 167:
            s.super_log, s.super_mark, s.super_handed = [], 0, 0
        elif code == 168:
            s.general_log, s.general_mark, s.general_handed = [], 0, 0
        elif code == 173:
            for u in s.users.values():
                u.privilege = 0
        elif code == 176:
            if param not in s.settings:
                raise Refusal(ERR_RANGE)
            reply2 = s.settings[param]
        elif code == 177:
            setting, value = param >> 16, param & 0xFFFF
            if setting not in SETTING_RANGES or not SETTING_RANGES[setting][0] <= value <= SETTING_RANGES[setting][1]:
                raise Refusal(ERR_RANGE)
            s.settings[setting] = value
        elif code == 180:
            if param > 23:
                raise Refusal(ERR_RANGE)
            reply2 = s.counters()[param]
        elif code == 193:
            if param not in (0, 1):
                raise Refusal(ERR_RANGE)
            s.users = {}
            if param == 0:
                s.general_log, s.general_mark, s.general_handed = [], 0, 0
                s.super_log, s.super_mark, s.super_handed = [], 0, 0
                s.log_photos = []
        elif code == 224:
            reply2 = s.door_status
        elif code == 225:
            if not 1 <= param <= 3:
                raise Refusal(ERR_RANGE)
            s.door_status = param
        else:
            return None
        return reply1, reply2

    COMMANDS = {129, 130, 146, 147, 148, 149, 150, 154, 158, 162, 167, 168, 173, 176, 177, 180, 193, 224, 225}
    READS = {19, 145, 151, 152, 156, 159, 160, 161, 163, 164, 178, 195, 197, 226, 228, 230, 232, 240, 241, 242, 244}
    WRITES = {153, 155, 157, 179, 198, 227, 229, 231, 233, 243}

    def _user(self, enroll):
        u = self.s.user(signed(enroll))
        if u is None:
            raise Refusal(ERR_NO_USER)
        return u

    def _holding(self, enroll, record):
        """The user, who must hold that record."""
        u = self._user(enroll)
        if getattr(u, record) is None:
            raise Refusal(ERR_NOT_THERE)
        return u

    def _file(self, minute_word):
        f = self.s.file_at(minute_word)
        if f is None:
            raise Refusal(ERR_NOT_THERE)
        return f

    def read(self, code, param, reply2, n):
        s = self.s
        if code == 19:
            fixed_length(n, 54)
            block = bytearray(54)
            struct.pack_into("<II", block, 0, s.machine_number, len(s.users))
            block[13] = 1 if s.access_control else 0
            block[32], block[33] = s.super_log_format, s.general_log_format
            return bytes(block)
        if code == 145:
            number = reply2
            if number > 12:
                raise Refusal(ERR_RANGE)
            fixed_length(n, backup_size(number))
            u = self._user(param)
            if number in (10, 11):
                if number in u.backups:
                    return struct.pack("<iiB3x", u.enroll, u.backups[number], 1)
                return struct.pack("<iiB3x", u.enroll, 0, 0)
            if number not in u.backups:
                raise Refusal(ERR_NOT_THERE)
            return u.backups[number]
        if code == 151:
            entries = s.user_list()
            whole = n // 8 * 8
            return entries[:whole].ljust(n, b"\0")
        if code == 152:
            fixed_length(n, USER_INFO_SIZE)
            return self._holding(param, "info").info
        if code == 156:
            fixed_length(n, PHOTO_SIZE)
            return self._holding(param, "photo").photo
        if code == 159:
            fixed_length(n, PHOTO_SIZE)
            enroll16, second = param >> 16, param & 0xFFFF
            minute = request_minute(reply2)
            for enroll, when, record in s.log_photos:
                if enroll & 0xFFFF == enroll16 and when[:5] == minute and when[5] == second:
                    return record
            raise Refusal(ERR_NOT_THERE)
        if code in (160, 161, 163, 164):
            size = 16 if code in (160, 163) else 12
            log = s.super_log if code in (160, 163) else s.general_log
            start = 0
            if code == 160:
                start = s.super_mark
            elif code == 161:
                start = s.general_mark
            records = log[start:start + n // size]
            if code == 160:
                s.super_handed = len(records)
            elif code == 161:
                s.general_handed = len(records)
            return b"".join(records).ljust(n, b"\0")
        if code == 178:
            fixed_length(n, 8)
            year, month, day, hour, minute, second = s.clock
            weekday = (calendar.weekday(year, month, day) + 1) % 7 if is_date(*s.clock) else 0
            return struct.pack("<HBBBBBB", year, month, day, weekday, hour, minute, second)
        if code == 195:
            fixed_length(n, PRODUCT_SIZE)
            if param != PRODUCT_SIZE:
                raise Refusal(ERR_RANGE)
            return s.product
        if code == 197:
            fixed_length(n, 72)
            return s.bell_table
        if code == 226:
            fixed_length(n, 28)
            if not 1 <= param <= 50:
                raise Refusal(ERR_RANGE)
            return s.pass_times.get(param, bytes(28))
        if code == 228:
            fixed_length(n, 3)
            if param > 4:
                raise Refusal(ERR_RANGE)
            return s.group_pass_times[param]
        if code == 230:
            fixed_length(n, 20)
            return s.group_match
        if code == 232:
            fixed_length(n, 4)
            u = self._user(param)
            return u.pass_time if u.pass_time is not None else b"\x01\0\0\0"
        if code == 240:
            fixed_length(n, 5000)
            text = b"".join(b"%s %d\r\n" % (f.name.encode("ascii"), len(f.data)) for f in s.recorded_files)
            return (text + b"\0").ljust(5000, b"\0")[:5000]
        if code == 241:
            fixed_length(n, 51200)
            f = self._file(reply2)
            start = param * 51200
            if start >= len(f.data) and not (param == 0 and not f.data):
                raise Refusal(ERR_RANGE)
            return f.data[start:start + 51200].ljust(51200, b"\0")
        if code == 242:
            fixed_length(n, 32)
            return s.record_time
        if code == 244:
            fixed_length(n, 4)
            return struct.pack("<i", len(self._file(reply2).data))
        raise AssertionError(code)

    def write_length_fits(self, code, param, reply2, n):
        if code == 155:
            return reply2 <= 12 and n == backup_size(reply2)
        return n == {153: USER_INFO_SIZE, 157: PHOTO_SIZE, 179: 8, 198: 72, 227: 28, 229: 3, 231: 20, 233: 4,
                     243: 32}[code]

    def write(self, code, param, reply2, data):
        s = self.s
        if code == 153:
            enroll, _, marker, option = struct.unpack_from("<iIHB", data)
            if enroll != signed(param):
                raise Refusal(ERR_OTHER_USER)
            if marker != 1 or option > 1:
                raise Refusal(ERR_RANGE)
            s.user(signed(param), create=True).info = data
        elif code == 155:
            enroll = struct.unpack_from("<i", data)[0]
            if enroll != signed(param):
                raise Refusal(ERR_OTHER_USER)
            if reply2 in (10, 11):
                value, mark = struct.unpack_from("<iB", data, 4)
                if mark != 1:
                    raise Refusal(ERR_RANGE)
                s.user(signed(param), create=True).backups[reply2] = value
            else:
                kind, index = struct.unpack_from("<HH", data, 4)
                if reply2 == 12:
                    if kind != 0x2001:
                        raise Refusal(ERR_RANGE)
                elif kind != 1 or index != reply2:
                    raise Refusal(ERR_RANGE)
                s.user(signed(param), create=True).backups[reply2] = data
        elif code == 157:
            enroll, _, length = struct.unpack_from("<iHH", data)
            if enroll != signed(param):
                raise Refusal(ERR_OTHER_USER)
            if length > PHOTO_MAX:
                raise Refusal(ERR_RANGE)
            s.user(signed(param), create=True).photo = data
        elif code == 179:
            year, month, day, _, hour, minute, second = struct.unpack("<HBBBBBB", data)
            if not is_date(year, month, day, hour, minute, second):
                raise Refusal(ERR_RANGE)
            s.clock = (year, month, day, hour, minute, second)
        elif code == 198:
            s.bell_table = data
        elif code == 227:
            if not 1 <= param <= 50:
                raise Refusal(ERR_RANGE)
            s.pass_times[param] = data
        elif code == 229:
            if param > 4:
                raise Refusal(ERR_RANGE)
            s.group_pass_times[param] = data
        elif code == 231:
            s.group_match = data
        elif code == 233:
            u = self._user(param)
            if not 1 <= data[0] <= 5:
                raise Refusal(ERR_RANGE)
            u.pass_time = data
        elif code == 243:
            s.record_time = data
        else:
            raise AssertionError(code)


# --- Sessions --------------------------------------------------------------


class Session:
    """One host's connection: frames in, frames out."""

    def __init__(self, server, sock):
        self.server = server
        self.state = server.state
        self.sock = sock
        self.reader = FrameReader(sock)
        self.commands = Commands(self.state)
        self.in_session = False
        self.proven = False
        self.chunk = 65536
        self.window = 4 * 65536
        self.version = 1
        self.nonce = b""
        self.host_nonce = b""
        self.memory = None  # (id, frames to send again) of the last command or write
        self.backlog = []  # frames read ahead that are handled next
        self.owns = False

    def send(self, *frames, damaged=()):
        """Sends the frames; those in `damaged` with a wrong last check byte."""
        # Logged first, so that whoever hears a frame finds it in the log.
        self.server.sent(frames)
        out = bytearray()
        for f in frames:
            raw = bytearray(f.encode())
            if any(f is d for d in damaged):
                raw[-1] ^= 0x5A
            out += raw
        self.sock.sendall(out)

    def resend(self, frames):
        """The remembered end of a command or write, once more."""
        answer = frames[-1]
        self.send(*frames, damaged=[answer] if self.fault("corruptAnswer", answer.command) else [])

    def fault(self, kind, command, chunk=None):
        return self.server.take_fault(kind, command, chunk)

    def data_chunk(self, req, data, offset):
        frame = self.reply(req, DATA, value=offset, payload=data[offset:offset + self.chunk])
        return frame, self.fault("corrupt", req.command, offset // self.chunk)

    def reply(self, req, ftype, **fields):
        base = dict(address=self.state.machine_number, command=req.command, id=req.id, param=req.param,
                    reply2=req.reply2, reply1=req.reply1)
        base.update(fields)
        return Frame(ftype, **base)

    def next_frame(self, timeout=None):
        if self.backlog:
            return self.backlog.pop(0)
        frame = self.reader.read(timeout)
        self.server.received(frame)
        return frame

    def run(self):
        try:
            # One connection at a time, from its accept to its close.
            if not self.server.claim(self, BUSY_GRACE):
                self.refuse_busy()
                return
            self.owns = True
            while True:
                frame = self.next_frame()
                if not self.handle(frame):
                    break
        except (Closed, OSError, socket.timeout):
            pass
        finally:
            self.release()
            try:
                self.sock.close()
            except OSError:
                pass

    def refuse_busy(self):
        deadline = time.monotonic() + TRANSFER_SILENCE
        while True:
            frame = self.next_frame(max(0.0, deadline - time.monotonic()))
            if frame.type == HELLO and not frame.damaged:
                self.send(Frame(WELCOME, address=self.state.machine_number, id=frame.id, status=WELCOME_BUSY))
                return

    def release(self):
        if self.owns:
            self.owns = False
            self.server.release(self)

    def handle(self, frame):
        """Handles one frame; False ends the connection."""
        if frame.damaged:
            return True
        if frame.type == POWER_ON:
            if frame.address == 0xFFFF:
                with self.state.lock:
                    self.state.powered = True
            return True
        if not self.state.powered:
            return True
        if frame.type == HELLO:
            return self.hello(frame)
        if frame.type == BYE:
            self.memory = None
            return False
        if frame.type == REQUEST:
            if not self.in_session:
                self.send(self.reply(frame, ANSWER, status=ST_MISFIT))
                return True
            return self.request(frame)
        if frame.type == DATA and self.memory is not None and frame.id == self.memory[0]:
            # A chunk of a write already stored: the host missed its end.
            self.resend(self.memory[1])
        return True

    def hello(self, frame):
        if len(frame.payload) != 16:
            return True
        self.memory = None
        self.in_session = True
        self.proven = False
        self.host_nonce = frame.payload
        self.nonce = os.urandom(16)
        self.chunk = frame.param if 0 < frame.param <= MAX_PAYLOAD else MAX_PAYLOAD
        self.version = min(frame.reply1, self.server.version) if frame.reply1 >= 2 else 1
        if self.version >= 2:
            self.window = max(self.chunk, min(frame.value, self.server.window_limit))
            reply1, value = self.version, self.window
        else:
            self.window = 4 * self.chunk
            reply1, value = 0, 0
        self.send(Frame(WELCOME, address=self.state.machine_number, id=frame.id, param=1, reply1=reply1,
                        value=value, payload=self.nonce))
        return True

    def request(self, req):
        if self.memory is not None and req.id == self.memory[0]:
            # A repeated command or write is answered, never carried out again.
            self.resend(self.memory[1][-1:])
            return True
        self.memory = None
        code = req.command
        if code == 128:
            return self.prove(req)
        if not self.proven:
            self.send(self.reply(req, ANSWER, status=ST_REFUSED, reply2=ERR_NO_PROOF))
            return True
        op = req.status
        known = code in Commands.COMMANDS or code in Commands.READS or code in Commands.WRITES
        if not known:
            self.answer(req, ST_NO_COMMAND, remember=op != OP_READ)
            return True
        if op == OP_COMMAND and code in Commands.COMMANDS:
            with self.state.lock:
                try:
                    reply1, reply2 = self.commands.command(code, req.param, req.reply1, req.reply2)
                    # Off before it says so: whoever hears the answer finds it off.
                    if code == 130:
                        self.state.powered = False
                    self.answer(req, ST_DONE, reply1=reply1, reply2=reply2)
                except Refusal as r:
                    self.answer(req, ST_REFUSED, reply2=r.error)
            return code != 130
        if op == OP_READ and code in Commands.READS:
            return self.read(req)
        if op == OP_WRITE and code in Commands.WRITES:
            return self.write(req)
        self.answer(req, ST_MISFIT, remember=op != OP_READ)
        return True

    def answer(self, req, status, remember=True, **fields):
        frame = self.reply(req, ANSWER, status=status, **fields)
        self.send(frame, damaged=[frame] if self.fault("corruptAnswer", req.command) else [])
        if remember:
            self.memory = (req.id, [frame])

    def prove(self, req):
        key = struct.pack("<I", self.state.password & 0xFFFFFFFF)
        expected = hmac.new(key, b"qzr host proof" + self.nonce + self.host_nonce, hashlib.sha256).digest()
        if len(req.payload) != 32 or not hmac.compare_digest(expected, req.payload):
            self.proven = False
            self.answer(req, ST_REFUSED, reply2=ERR_BAD_PROOF)
            return True
        self.proven = True
        own = hmac.new(key, b"qzr terminal proof" + self.host_nonce + self.nonce, hashlib.sha256).digest()
        self.answer(req, ST_DONE, payload=own)
        return True

    # Reads: the answer and the data go out at once, the window paces the rest.
    def read(self, req):
        with self.state.lock:
            try:
                data = self.commands.read(req.command, req.param, req.reply2, req.value)
            except Refusal as r:
                self.answer(req, ST_REFUSED, remember=False, reply2=r.error)
                return True
            except Misfit:
                self.answer(req, ST_MISFIT, remember=False)
                return True
        n = len(data)
        assert n == req.value
        answer = self.reply(req, ANSWER, status=ST_DONE, value=n)
        if self.fault("corruptAnswer", req.command):
            # The host asks again with the same request.
            self.send(answer, damaged=[answer])
            return True
        self.send(answer)
        acked = 0
        sent = 0
        damaged = 0
        while acked < n:
            out, bad = [], []
            while sent < n and sent + min(self.chunk, n - sent) - acked <= self.window:
                frame, damaged_chunk = self.data_chunk(req, data, sent)
                out.append(frame)
                if damaged_chunk:
                    bad.append(frame)
                sent += len(frame.payload)
            if out:
                self.send(*out, damaged=bad)
            try:
                # Once all is out the host's next frame, whatever it is, ends the read.
                frame = self.next_frame(None if sent >= n else TRANSFER_SILENCE)
            except socket.timeout:
                return True  # abandoned: no acknowledgement for too long
            if frame.damaged:
                damaged += 1
                if damaged > MAX_RETRIES:
                    return True
                frame, damaged_chunk = self.data_chunk(req, data, acked)
                self.send(frame, damaged=[frame] if damaged_chunk else [])
                continue
            if frame.id != req.id or frame.type not in (ACK, NAK):
                self.backlog.insert(0, frame)
                return True
            if frame.type == ACK:
                if frame.value > acked:
                    acked = min(frame.value, n)
                    damaged = 0
            elif frame.value >= acked:
                acked = min(frame.value, n)
                sent = acked
        return True

    # Writes: Go, then chunks in order; Ack of the last byte, then the answer.
    def write(self, req):
        n = req.value
        if not self.commands.write_length_fits(req.command, req.param, req.reply2, n):
            self.answer(req, ST_MISFIT)
            return True
        self.send(self.reply(req, GO, value=n))
        data = bytearray()
        damaged = 0
        strays = 0
        naked = False
        window_chunks = max(1, self.window // self.chunk)
        while len(data) < n:
            try:
                frame = self.next_frame(TRANSFER_SILENCE)
            except socket.timeout:
                return True  # abandoned: no chunk for too long
            if frame.damaged:
                if frame.type == DATA or frame.id == req.id:
                    damaged += 1
                    self.send(self.reply(req, NAK, value=len(data)))
                    if damaged > MAX_RETRIES:
                        return True
                continue
            if frame.id != req.id or frame.type != DATA:
                if frame.type in (REQUEST, HELLO, POWER_ON, BYE):
                    self.backlog.insert(0, frame)
                    return True
                continue
            offset, chunk = frame.value, frame.payload
            if offset == len(data):
                if offset + len(chunk) > n:
                    return True  # runs past the end: a protocol fault ends it
                if self.fault("corruptIn", req.command, offset // self.chunk):
                    damaged += 1  # as if it had come damaged
                    self.send(self.reply(req, NAK, value=len(data)))
                    if damaged > MAX_RETRIES:
                        return True
                    continue
                data += chunk
                damaged, strays, naked = 0, 0, False
                if len(data) < n:
                    self.send(self.reply(req, ACK, value=len(data)))
            elif offset < len(data):
                self.send(self.reply(req, ACK, value=len(data)))
            else:
                strays += 1
                if not naked or strays >= window_chunks:
                    self.send(self.reply(req, NAK, value=len(data)))
                    naked, strays = True, 0
        ack = self.reply(req, ACK, value=n)
        self.send(ack, damaged=[ack] if self.fault("corruptAck", req.command) else [])
        with self.state.lock:
            try:
                self.commands.write(req.command, req.param, req.reply2, bytes(data))
                self.state.writes_stored += 1
                answer = self.reply(req, ANSWER, status=ST_DONE, value=n if self.version >= 2 else 0)
            except Refusal as r:
                answer = self.reply(req, ANSWER, status=ST_REFUSED, reply2=r.error)
        self.send(answer, damaged=[answer] if self.fault("corruptAnswer", req.command) else [])
        self.memory = (req.id, [ack, answer])
        return True


class Server:
    """Serves one terminal over TCP, one host at a time."""

    def __init__(self, state, host="127.0.0.1", port=0, window_limit=262144, version=PROTOCOL_VERSION):
        self.state = state
        self.window_limit = window_limit
        self.version = version
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind((host, port))
        self.listener.listen(8)
        self.port = self.listener.getsockname()[1]
        self.owner = None
        self.owner_lock = threading.Condition()
        self.frames_in = []
        self.frames_out = []
        self.log_lock = threading.Lock()
        self.thread = None
        # Damage on cue: {"kind", "command", "chunk" (None: any), "times"}.
        # corrupt: a data chunk of a read; corruptAnswer: an answer;
        # corruptIn: a chunk of a write, taken as damaged; corruptAck: the
        # Ack of the last byte of a write.
        self.faults = []

    def take_fault(self, kind, command, chunk=None):
        with self.log_lock:
            for fault in self.faults:
                if fault["kind"] == kind and fault["command"] == command and fault.get("chunk") in (None, chunk):
                    fault["times"] -= 1
                    if fault["times"] == 0:
                        self.faults.remove(fault)
                    return True
            return False

    def received(self, frame):
        with self.log_lock:
            self.frames_in.append(frame)

    def sent(self, frames):
        with self.log_lock:
            self.frames_out.extend(frames)

    def claim(self, session, grace):
        end = time.monotonic() + grace
        with self.owner_lock:
            while self.owner is not None and self.owner is not session:
                left = end - time.monotonic()
                if left <= 0:
                    return False
                self.owner_lock.wait(left)
            self.owner = session
            return True

    def release(self, session):
        with self.owner_lock:
            if self.owner is session:
                self.owner = None
                self.owner_lock.notify_all()

    def serve_forever(self):
        while True:
            try:
                sock, _ = self.listener.accept()
            except OSError:
                return
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            threading.Thread(target=Session(self, sock).run, daemon=True).start()

    def start(self):
        self.thread = threading.Thread(target=self.serve_forever, daemon=True)
        self.thread.start()
        return self

    def close(self):
        try:
            self.listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.listener.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--password", type=int, default=0)
    parser.add_argument("--window", type=int, default=262144, help="the largest window granted, in bytes")
    parser.add_argument("--version", type=int, default=PROTOCOL_VERSION, choices=(1, 2))
    parser.add_argument("--announce", help="write the port here once serving")
    args = parser.parse_args()
    state = TerminalState()
    state.password = args.password
    server = Server(state, args.host, args.port, args.window, args.version)
    if args.announce:
        with open(args.announce + ".tmp", "w") as f:
            f.write("%d\n" % server.port)
        os.replace(args.announce + ".tmp", args.announce)
    print("tcp %s %d" % (args.host, server.port), flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
