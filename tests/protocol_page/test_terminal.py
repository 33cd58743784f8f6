#!/usr/bin/python3
"""Drives the library against terminal.py, a terminal built from the
protocol page alone, through the qzr program and through the Python binding,
and checks that every record arrives and is stored exactly.

Environment: QZR_PROGRAM (the qzr program), QZRATTEND_LIBRARY (the built
library) and PYTHONPATH naming bindings/python.
"""

import contextlib
import datetime
import json
import os
import random
import re
import sqlite3
import socket
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import terminal as t  # noqa: E402

QZR = os.environ.get("QZR_PROGRAM", "qzr")
HERE = os.path.dirname(os.path.abspath(__file__))
PASSWORD = 0x5A17C0DE

# Result codes (include/qzrattend_result.h).
OK, NOT_CONNECTED, E_NO_CONNECTION, E_BAD_DATA, E_ARGUMENT, E_REFUSED = 1, 0, -2, -4, -5, -6
E_EMPTY, E_NO_MEMORY, E_CHECKSUM = -8, -9, -21


def ole(when):
    """An OLE Automation date of a (y, m, d, h, mi, s) tuple."""
    delta = datetime.datetime(*when) - datetime.datetime(1899, 12, 30)
    return delta.days + delta.seconds / 86400.0


def from_ole(value):
    moment = datetime.datetime(1899, 12, 30) + datetime.timedelta(days=value)
    moment += datetime.timedelta(microseconds=500000)  # rounds to the second
    return moment.replace(microsecond=0)


def pattern(size, seed):
    return random.Random(seed).randbytes(size)


def sample_state():
    """A terminal with something in every record the page lays out."""
    s = t.TerminalState()
    s.password = PASSWORD
    s.machine_number = 7
    s.clock = (2025, 3, 14, 15, 9, 26)
    s.settings.update({9: 200, 10: 2, 23: 240, 24: 1, 11: 1000, 12: 55, 22: 60, 3: 7, 28: 1, 40: 0xBEEF})
    for enroll, privilege, enabled, backups in ((1, 0, True, (0, 3, 9, 10)), (2, 3, False, (12, 11)),
                                                 (-5, 1, True, (1,)), (70000, 0, True, (10, 11, 12, 0, 1, 2, 4))):
        u = s.user(enroll, create=True)
        u.privilege, u.enabled = privilege, enabled
        for number in backups:
            if number in (10, 11):
                u.backups[number] = -123456789 if number == 10 else enroll * 1000 + 7
            elif number == 12:
                u.backups[number] = t.backup12_block(enroll, pattern(17514, enroll))
            else:
                u.backups[number] = t.template_block(enroll, number, pattern(808, enroll * 16 + number))
    s.users[1].info = t.user_info_record(1, 1, True, (1975, 6, 30), "Ada Lovelace", "Analytical Engine",
                                         "R\u00e9sum\u00e9 \u65e5\u672c")
    s.users[2].info = t.user_info_record(2, 0, False, None, "", "", "")
    s.users[1].photo = t.photo_record(1, pattern(15008, 101))
    s.users[2].photo = t.photo_record(2, pattern(3, 102))
    s.users[2].pass_time = bytes([4, 7, 8, 9])
    records = []
    for i in range(25000):
        when = (2024, 1 + i % 12, 1 + i % 28, i % 24, i % 60, (i * 7) % 60)
        records.append(t.attendance_record(1000 + i, i % 7, 1 + i % 12, when))
    # A 30 February, which the host's date conversion rolls into 1 March, and
    # codes outside their ranges, which the host hands out as 0.
    records[5] = t.attendance_record(5, 0, 1, (2024, 2, 30, 1, 2, 3))
    records[6] = t.attendance_record(6, 9, 13, (2024, 2, 28, 1, 2, 3))
    s.general_log, s.general_mark = records, 24000
    s.super_log = [t.management_record(1, 2 + i, 1 + i % 41, 1, (2023, 12, 31, 23, 59, i % 60)) for i in range(40)]
    s.log_photos = [(70000, (2024, 2, 29, 23, 58, 59), t.photo_record(70000, pattern(1234, 7)))]
    s.bell_table = pattern(72, 8)
    s.door_status = 2
    s.pass_times = {1: pattern(28, 9), 50: pattern(28, 10)}
    s.group_pass_times = [bytes([g, g + 1, g + 2]) for g in range(5)]
    s.group_match = struct.pack("<10H", 1, 12, 123, 1235, 0, 0, 0, 0, 0, 235)
    s.recorded_files = [t.RecordedFile((2024, 5, 6, 7, 8), "clip0001.bin", pattern(120000, 11)),
                        t.RecordedFile((2024, 5, 6, 7, 9), "clip0002.bin", pattern(10, 12))]
    s.record_time = pattern(32, 13)
    s.product = t.product_block(20240506, {1: "QZR-100", 3: "  firmware 3.1  ", 4: "x" * 31, 5: "", 6: "caf\xe9",
                                           7: "seven", 8: "eight"})
    return s


@contextlib.contextmanager
def serving(state, **options):
    server = t.Server(state, **options).start()
    try:
        yield server
    finally:
        server.close()


class Binding:
    """The library's exports, called in a child process (binding_child.py)."""

    def __init__(self):
        self.child = subprocess.Popen([sys.executable, os.path.join(HERE, "binding_child.py")], stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, text=True)

    def __call__(self, name, *args):
        self.child.stdin.write(json.dumps({"call": name, "args": list(args)}) + "\n")
        self.child.stdin.flush()
        line = self.child.stdout.readline()
        if not line:
            raise AssertionError("the binding's process ended during %s" % name)
        answer = json.loads(line)
        if "error" in answer:
            raise AssertionError("%s: %s" % (name, answer["error"]))
        return answer["rc"], answer["out"]

    def close(self):
        self.child.stdin.close()
        self.child.stdout.read()
        # A host that loaded the library ends as any other process.
        code = self.child.wait(timeout=30)
        if code != 0:
            raise AssertionError("the binding's process ended with %d after its last answer" % code)


class TerminalCase(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.binding = Binding()

    @classmethod
    def tearDownClass(cls):
        cls.binding.close()

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="protocol_page_")
        self.addCleanup(self.tmp.cleanup)
        self.state = sample_state()
        self.server = t.Server(self.state).start()
        self.addCleanup(self.server.close)

    def connect(self, server=None, password=PASSWORD, timeout=3000):
        server = server or self.server
        slot, _ = self.binding("TQ_ConnectNet", "127.0.0.1", server.port, timeout, password, 0)
        if slot >= 1:
            self.addCleanup(self.binding, "TQ_DisConnect", slot)
        return slot

    def qzr(self, *args, server=None, password=PASSWORD, check=True):
        server = server or self.server
        run = subprocess.run([QZR, "--net", "127.0.0.1:%d" % server.port, "--password", str(password), *args],
                             capture_output=True, text=True, timeout=60, cwd=self.tmp.name)
        if check and run.returncode != 0:
            self.fail("qzr %s: exit %d: %s" % (" ".join(args), run.returncode, run.stderr))
        return run

    def path(self, name):
        return os.path.join(self.tmp.name, name)

    def frames_in(self, ftype, command=None):
        with self.server.log_lock:
            return [f for f in self.server.frames_in if f.type == ftype and command in (None, f.command)]

    def frames_out(self, ftype, command=None):
        with self.server.log_lock:
            return [f for f in self.server.frames_out if f.type == ftype and command in (None, f.command)]


class SessionTests(TerminalCase):

    def test_hello_says_what_the_page_says(self):
        self.assertGreaterEqual(self.connect(), 1)
        (hello,) = self.frames_in(t.HELLO)
        self.assertEqual(len(hello.payload), 16)
        self.assertEqual(hello.reply1, 2)
        self.assertEqual(hello.value, 67108864)  # the TCP window the library asks for
        self.assertIn(hello.param, (0, 65536))
        request = self.frames_in(t.REQUEST, 128)[0]
        self.assertEqual((request.param, len(request.payload)), (0, 32))

    def test_password(self):
        cases = [(PASSWORD, 1), (PASSWORD ^ 1, E_REFUSED), (0, E_REFUSED)]
        for password, expected in cases:
            with self.subTest(password=password):
                got, _ = self.binding("TQ_ConnectNet", "127.0.0.1", self.server.port, 3000, password, 0)
                if got >= 1:
                    self.binding("TQ_DisConnect", got)
                self.assertEqual(min(got, 1), expected)
        refusal = self.frames_out(t.ANSWER, 128)[-1]
        self.assertEqual((refusal.status, refusal.reply2), (t.ST_REFUSED, t.ERR_BAD_PROOF))
        state = t.TerminalState()
        with serving(state) as zero:
            self.assertGreaterEqual(self.connect(zero, password=0), 1)

    def test_busy_terminal_refuses_a_second_host(self):
        holder = socket.create_connection(("127.0.0.1", self.server.port))
        self.addCleanup(holder.close)
        holder.sendall(t.Frame(t.HELLO, id=9, reply1=2, value=65536, payload=bytes(16)).encode())
        welcome = t.FrameReader(holder).read(5)
        self.assertEqual((welcome.type, welcome.status), (t.WELCOME, 0))
        self.assertEqual(self.connect(timeout=1000), E_NO_CONNECTION)
        holder.sendall(t.Frame(t.BYE).encode())
        self.assertGreaterEqual(self.connect(), 1)

    def test_windows_and_versions(self):
        # A small window (one 64 KiB chunk in flight) and a terminal of
        # version 1 (4 chunks, a write ends only with the last Ack).
        cases = [({"window_limit": 65536}, (2, 65536)), ({"window_limit": 1 << 30}, (2, 1 << 26)),
                 ({"version": 1}, (0, 0))]
        for options, (version, window) in cases:
            with self.subTest(**options), serving(sample_state(), **options) as server:
                records = json.loads(self.qzr("logs", "--all", "--format", "json", server=server).stdout)
                self.assertEqual([r["enroll"] for r in records],
                                 [struct.unpack_from("<i", r)[0] for r in server.state.general_log])
                slot = self.connect(server)
                self.assertGreaterEqual(slot, 1)
                block = t.backup12_block(9, pattern(17514, 99))
                self.assertEqual(self.binding("TQ_PutEnrollData", slot, 9, 12, {"bytes": block.hex()}, 0)[0], OK)
                self.assertEqual(server.state.users[9].backups[12], block)
                welcomes = [f for f in server.frames_out if f.type == t.WELCOME]
                self.assertEqual({(f.reply1, f.value) for f in welcomes}, {(version, window)})
                (stored,) = [f for f in server.frames_out if f.type == t.ANSWER and f.command == 155]
                self.assertEqual(stored.value, 17520 if version == 2 else 0)


    def test_damage_and_retries(self):
        # The log read is 300000 bytes: chunks 0 to 4 of 65536. The block
        # write is one chunk.
        load = ("TQ_LoadGeneralLogData", 0)
        write = ("TQ_PutEnrollData", 9, 12, {"bytes": pattern(17520, 3).hex()}, 0)
        status = ("TQ_GetDeviceStatus", 1, {"i32": 0})

        def damage(kind, command, times, chunk=None):
            return {"kind": kind, "command": command, "chunk": chunk, "times": times}

        cases = [
            ("read, a middle chunk 3 times", [damage("corrupt", 164, 3, 2)], load, OK),
            ("read, a middle chunk 4 times", [damage("corrupt", 164, 4, 2)], load, E_CHECKSUM),
            ("read, the last chunk 3 times", [damage("corrupt", 164, 3, 4)], load, OK),
            ("read, the last chunk 4 times", [damage("corrupt", 164, 4, 4)], load, E_CHECKSUM),
            ("read, the answer 3 times", [damage("corruptAnswer", 164, 3)], load, OK),
            ("read, the answer 4 times", [damage("corruptAnswer", 164, 4)], load, E_CHECKSUM),
            ("command, the answer 3 times", [damage("corruptAnswer", 180, 3)], status, OK),
            ("command, the answer 4 times", [damage("corruptAnswer", 180, 4)], status, E_CHECKSUM),
            # A write is stored once however often its end is asked for.
            ("write, the chunk 3 times", [damage("corruptIn", 155, 3, 0)], write, OK),
            ("write, the chunk 4 times", [damage("corruptIn", 155, 4, 0)], write, E_CHECKSUM),
            ("write, the answer 3 times", [damage("corruptAnswer", 155, 3)], write, OK),
            ("write, the answer 4 times", [damage("corruptAnswer", 155, 4)], write, E_CHECKSUM),
            ("write, the last Ack", [damage("corruptAck", 155, 1)], write, OK),
            ("write, the last Ack and the answer", [damage("corruptAck", 155, 1), damage("corruptAnswer", 155, 1)],
             write, OK),
        ]
        for name, faults, call, expected in cases:
            with self.subTest(name):
                state = sample_state()
                with serving(state) as server:
                    server.faults = faults
                    slot = self.connect(server)
                    self.assertEqual(self.binding(call[0], slot, *call[1:])[0], expected)
                    self.binding("TQ_DisConnect", slot)
                    self.assertEqual(server.faults, [], "every damage was asked for again")
                    if call is write:
                        self.assertEqual(state.writes_stored, 0 if "chunk 4" in name else 1)


def Local(stamp):
    """The terminal's own time of a time qzr prints with its offset."""
    parsed = datetime.datetime.fromisoformat(stamp)
    assert parsed.utcoffset() is not None, "%s has no offset" % stamp
    return parsed.replace(tzinfo=None).isoformat()


def BackupNumber(name):
    """qzr names backups template0..template9, value10, value11, block12."""
    return int(re.sub(r"^(template|value|block)", "", name))


class QzrTests(TerminalCase):

    def test_info(self):
        out = self.qzr("info").stdout
        table = {}
        for line in out.splitlines()[2:]:
            item, _, value = line.partition("  ")
            # "status 1: enrolled users", "setting 1 (terminal code 9)": the
            # number is what counts here.
            numbered = re.match(r"(status|setting|product) \d+", item)
            table[numbered.group(0) if numbered else item.strip()] = value.strip()
        self.assertEqual(Local(table["clock"]), "2025-03-14T15:09:26")
        counters = self.state.counters()
        for index in range(24):
            self.assertEqual(table["status %d" % index], str(counters[index]), index)
        codes = {1: 9, 2: 10, 3: 23, 4: 24, 5: 11, 6: 12, 7: 22, 8: 3, 9: 28, 40: 40}
        for kind, code in codes.items():
            self.assertEqual(table["setting %d" % kind], str(self.state.settings[code]), kind)
        products = {1: "QZR-100", 2: "20240506", 3: "firmware 3.1", 4: "x" * 31, 5: "", 6: "caf", 7: "seven",
                    8: "eight"}
        for item, text in products.items():
            self.assertEqual(table.get("product %d" % item, ""), text, item)

    def test_clock(self):
        self.assertEqual(Local(self.qzr("time", "get").stdout.strip()), "2025-03-14T15:09:26")
        self.qzr("time", "set", "2031-02-03T04:05:06")
        self.assertEqual(self.state.clock, (2031, 2, 3, 4, 5, 6))
        (data,) = [f for f in self.frames_in(t.DATA, 179)]
        self.assertEqual(data.payload[4], 1)  # the day of the week the host writes: a Monday

    def test_logs(self):
        new = json.loads(self.qzr("logs", "--format", "json").stdout)
        self.assertEqual(len(new), 1000)
        for got, raw in zip(new, self.state.general_log[24000:]):
            enroll, _, attend, verify, second, word = struct.unpack("<iBBBBI", raw)
            self.assertEqual((got["enroll"], got["attend"], got["verify"]), (enroll, attend, verify))
            when = datetime.datetime(1900 + (word >> 2 & 0x3FF), word >> 12 & 15, word >> 16 & 31, word >> 21 & 31,
                                     word >> 26, second)
            self.assertEqual(Local(got["time"]), when.isoformat())
        self.assertEqual(self.state.general_mark, 25000)
        self.assertEqual(json.loads(self.qzr("logs", "--format", "json").stdout), [])

        everything = json.loads(self.qzr("logs", "--all", "--format", "json").stdout)
        self.assertEqual(len(everything), 25000)
        for r in everything[5:7]:
            r["time"] = Local(r["time"])
        self.assertEqual(everything[5], {"enroll": 5, "verify": 1, "attend": 0, "time": "2024-03-01T01:02:03"})
        self.assertEqual(everything[6], {"enroll": 6, "verify": 0, "attend": 0, "time": "2024-02-28T01:02:03"})

        managers = json.loads(self.qzr("logs", "--super", "--all", "--format", "json").stdout)
        self.assertEqual([(r["manager"], r["enroll"], r["operation"]) for r in managers],
                         [(1, 2 + i, 1 + i % 41) for i in range(40)])
        self.assertEqual(self.state.super_mark, 0)

    def test_collect_and_erase(self):
        records = self.state.general_log = self.state.general_log[:300]
        self.state.general_mark = 0
        database = self.path("logs.db")
        self.qzr("collect", "--erase", database)
        self.assertEqual(self.state.general_log, [])
        with contextlib.closing(sqlite3.connect(database)) as db:
            rows = db.execute("select enroll, verify, attend from attendance order by time, enroll").fetchall()
        expected = sorted(struct.unpack("<iBBBBI", r) for r in records)
        self.assertEqual(sorted(rows), sorted((e, 0 if v > 12 else v, 0 if a > 6 else a) for e, _, a, v, _, _ in
                                              expected))

    def test_users(self):
        users = json.loads(self.qzr("users", "--format", "json").stdout)
        expected = []
        for u in sorted(self.state.users.values(), key=lambda u: u.enroll):
            for number in sorted(u.backups):
                expected.append((u.enroll, number, u.privilege, u.enabled))
        got = [(e["enroll"], BackupNumber(name), e["privilege"], e["enabled"]) for e in users for name in e["backups"]]
        self.assertEqual(sorted(got), expected)

    def test_backup_and_restore(self):
        enrollments = self.path("enroll.dat")
        self.qzr("backup", enrollments)
        empty = t.TerminalState()
        empty.password = PASSWORD
        with serving(empty) as server:
            self.qzr("restore", enrollments, server=server)
        # The file keeps users numbered 1 and above; privileges above 1 cannot be set.
        kept = {enroll: u for enroll, u in self.state.users.items() if enroll >= 1}
        self.assertEqual(sorted(empty.users), sorted(kept))
        for enroll, u in kept.items():
            got = empty.users[enroll]
            self.assertEqual(got.backups, u.backups, enroll)
            self.assertEqual((got.enabled, got.privilege), (u.enabled, u.privilege if u.privilege <= 1 else 0))
        self.assertEqual(empty.enroll_saves, 1)


class BindingTests(TerminalCase):

    def setUp(self):
        TerminalCase.setUp(self)
        self.slot = self.connect()
        self.assertGreaterEqual(self.slot, 1)

    def call(self, name, *args):
        return self.binding(name, self.slot, *args)

    def assertCall(self, expected, name, *args):
        rc, out = self.call(name, *args)
        self.assertEqual(rc, expected, name)
        return out

    def test_enrollment_blocks(self):
        for enroll, u in self.state.users.items():
            for number, held in u.backups.items():
                with self.subTest(enroll=enroll, backup=number):
                    if number in (10, 11):
                        self.assertEqual(self.assertCall(OK, "TQ_GetEnrollData", enroll, number, None, {"i32": 0}),
                                         [held])
                        continue
                    (block, _) = self.assertCall(OK, "TQ_GetEnrollData", enroll, number,
                                                 {"bytes": len(held)}, {"i32": 0})
                    self.assertEqual(bytes.fromhex(block), held)
                    (text,) = self.assertCall(OK, "TQ_GetEnrollDataWithString", enroll, number, {"textout": 52560})
                    self.assertEqual(bytes.fromhex(text), held.ljust(17520, b"\0"))
        # No value, no user, no template.
        self.assertEqual(self.assertCall(OK, "TQ_GetEnrollData", 1, 11, None, {"i32": 5}), [0])
        self.assertCall(E_REFUSED, "TQ_GetEnrollData", 404, 0, {"bytes": 816}, {"i32": 0})
        self.assertCall(E_REFUSED, "TQ_GetEnrollData", 1, 1, {"bytes": 816}, {"i32": 0})

        # Writes: the host sets the enroll number, kind mark and index word itself.
        template = pattern(816, 1)
        self.assertCall(OK, "TQ_PutEnrollData", 33, 5, {"bytes": template.hex()}, 0)
        self.assertEqual(self.state.users[33].backups[5], t.template_block(33, 5, template[8:]))
        self.assertCall(OK, "TQ_PutEnrollData", 33, 12, {"bytes": pattern(17520, 2).hex()}, 0)
        self.assertEqual(self.state.users[33].backups[12], t.backup12_block(33, pattern(17520, 2)[6:]))
        self.assertCall(OK, "TQ_PutEnrollDataWithString", 33, 10, "-42")
        self.assertCall(OK, "TQ_PutEnrollData", 33, 11, None, 2147483647)
        self.assertEqual((self.state.users[33].backups[10], self.state.users[33].backups[11]), (-42, 2147483647))
        self.assertCall(OK, "TQ_SaveEnrollData")
        self.assertEqual(self.state.enroll_saves, 1)

        # Deleting: the user goes with its last backup.
        for number in (5, 12, 10):
            self.assertCall(OK, "TQ_DeleteEnrollData", 33, number)
        self.assertEqual(list(self.state.users[33].backups), [11])
        self.assertCall(OK, "TQ_DeleteEnrollData", 33, 11)
        self.assertNotIn(33, self.state.users)
        self.assertCall(E_REFUSED, "TQ_DeleteEnrollData", 33, 11)

    def test_user_list_and_switches(self):
        self.assertCall(OK, "TQ_ReadAllUserID")
        walked = []
        while True:
            rc, out = self.call("TQ_GetAllUserID", {"i32": 0}, {"i32": 0}, {"i32": 0}, {"i32": 0})
            if rc != OK:
                break
            walked.append(tuple(out))
        expected = [(u.enroll, n, u.privilege, int(u.enabled))
                    for u in sorted(self.state.users.values(), key=lambda u: u.enroll) for n in sorted(u.backups)]
        self.assertEqual(walked, expected)

        self.assertCall(OK, "TQ_EnableUser", 1, 0)
        self.assertCall(OK, "TQ_ModifyPrivilege", 1, 1)
        self.assertEqual((self.state.users[1].enabled, self.state.users[1].privilege), (False, 1))
        self.assertCall(OK, "TQ_EnableUser", 1, 1)
        self.assertTrue(self.state.users[1].enabled)
        self.assertCall(OK, "TQ_BenumbAllManager")
        self.assertEqual({u.privilege for u in self.state.users.values()}, {0})
        self.assertCall(OK, "TQ_EnableDevice", 0)
        self.assertFalse(self.state.enabled)
        self.assertCall(OK, "TQ_EnableDevice", 1)
        self.assertTrue(self.state.enabled)

    def test_user_info(self):
        out = self.assertCall(OK, "TQ_GetOneUserInfo", 1, {"i32": 0}, {"i32": 0}, {"f64": 0}, {"textout": 205},
                              {"textout": 52}, {"textout": 157}, {"void": 0})
        self.assertEqual(out[:2], [1, 1])
        self.assertEqual(from_ole(out[2]), datetime.datetime(1975, 6, 30))
        self.assertEqual(out[3:], ["Ada Lovelace", "Analytical Engine", "R\u00e9sum\u00e9 \u65e5\u672c"])
        out = self.assertCall(OK, "TQ_GetOneUserInfo", 2, {"i32": 0}, {"i32": 0}, {"f64": 1}, {"textout": 205},
                              {"textout": 52}, {"textout": 157}, {"void": 0})
        self.assertEqual(out, [0, 0, 0.0, "", "", ""])

        # The record the host writes is the page's layout, byte for byte.
        cases = [(40, 1, 0, (2001, 2, 3), "fifteen chars..", "seventeen chars..", "\u00fcber \u00e4\u00f6"),
                 (41, 0, 1, None, "", "b", "")]
        for enroll, option, flag, date, text1, text2, text3 in cases:
            with self.subTest(enroll=enroll):
                self.assertCall(OK, "TQ_SetOneUserInfo", enroll, option, flag, ole(date + (0, 0, 0)) if date else 0.0,
                                text1, text2, text3)
                self.assertEqual(self.state.users[enroll].info,
                                 t.user_info_record(enroll, option, flag, date, text1, text2, text3))
        self.assertCall(OK, "TQ_DeleteOneUserInfo", 40)
        self.assertIsNone(self.state.users[40].info)
        self.assertCall(E_REFUSED, "TQ_DeleteOneUserInfo", 40)

    def test_photos(self):
        for enroll in (1, 2):
            held = self.state.users[enroll].photo
            length = struct.unpack_from("<H", held, 6)[0]
            buffer, got = self.assertCall(OK, "TQ_GetPhotoData", enroll, {"bytes": 15008}, {"i32": 0})
            self.assertEqual((bytes.fromhex(buffer)[:got], got), (held[8:8 + length], length))
        photo = pattern(15008, 5)
        self.assertCall(OK, "TQ_SetPhotoData", 3, {"bytes": photo.hex()}, 15008)
        self.assertEqual(self.state.users[3].photo, t.photo_record(3, photo))
        self.assertCall(OK, "TQ_SetPhotoData", 3, {"bytes": "0102"}, 2)
        self.assertEqual(self.state.users[3].photo, t.photo_record(3, b"\x01\x02"))
        self.assertCall(OK, "TQ_DeletePhoto", 3)
        self.assertIsNone(self.state.users[3].photo)
        self.assertCall(E_REFUSED, "TQ_GetPhotoData", 3, {"bytes": 15008}, {"i32": 0})

        buffer, got = self.assertCall(OK, "TQ_GetPhotoDataforLog", 70000, 2024, 2, 29, 23, 58, 59, {"bytes": 15008},
                                      {"i32": 0})
        self.assertEqual(bytes.fromhex(buffer)[:got], pattern(1234, 7))
        self.assertCall(E_REFUSED, "TQ_GetPhotoDataforLog", 70000, 2024, 2, 29, 23, 58, 58, {"bytes": 15008},
                        {"i32": 0})

    def test_access_control(self):
        s = self.state
        bell, table = self.assertCall(OK, "TQ_GetBellTime", {"i32": 0}, {"bytes": 72})
        self.assertEqual((bell, bytes.fromhex(table)), (0xBEEF, s.bell_table))
        self.assertCall(OK, "TQ_SetBellTime", 77, {"bytes": pattern(72, 20).hex()})
        self.assertEqual((s.settings[40], s.bell_table), (77, pattern(72, 20)))

        self.assertEqual(self.assertCall(OK, "TQ_GetDoorStatus", {"i32": 0}), [2])
        self.assertCall(OK, "TQ_SetDoorStatus", 3)
        self.assertEqual(s.door_status, 3)

        for index in (1, 50):
            (got,) = self.assertCall(OK, "TQ_GetPassTime", index, {"bytes": 28}, 28)
            self.assertEqual(bytes.fromhex(got), s.pass_times[index])
        self.assertCall(OK, "TQ_SetPassTime", 7, {"bytes": pattern(28, 21).hex()}, 28)
        self.assertEqual(s.pass_times[7], pattern(28, 21))

        for group in range(1, 6):
            (got,) = self.assertCall(OK, "TQ_GetGroupPassTime", group, {"bytes": 3}, 3)
            self.assertEqual(bytes.fromhex(got), s.group_pass_times[group - 1])
        self.assertCall(OK, "TQ_SetGroupPassTime", 5, {"bytes": "0a0b0c"}, 3)
        self.assertEqual(s.group_pass_times[4], b"\x0a\x0b\x0c")

        (got,) = self.assertCall(OK, "TQ_GetGroupMatch", {"bytes": 20}, 20)
        self.assertEqual(bytes.fromhex(got), s.group_match)
        self.assertCall(OK, "TQ_SetGroupMatch", {"bytes": struct.pack("<10H", 2, 4, 15, 1235, 0, 0, 0, 0, 0, 7).hex()},
                        20)
        self.assertEqual(s.group_match, struct.pack("<10H", 2, 0, 15, 1235, 0, 0, 0, 0, 0, 0))

        self.assertEqual(self.assertCall(OK, "TQ_GetUserPassTime", 2, {"i32": 0}, {"bytes": 3}, 3), [4, "070809"])
        self.assertEqual(self.assertCall(OK, "TQ_GetUserPassTime", 1, {"i32": 0}, {"bytes": 3}, 3), [1, "000000"])
        self.assertCall(OK, "TQ_SetUserPassTime", 1, 5, {"bytes": "010203"}, 3)
        self.assertEqual(s.users[1].pass_time, b"\x05\x01\x02\x03")
        self.assertCall(E_REFUSED, "TQ_GetUserPassTime", 404, {"i32": 0}, {"bytes": 3}, 3)

        (got,) = self.assertCall(OK, "TQ_GetRecordTime", {"bytes": 32})
        self.assertEqual(bytes.fromhex(got), s.record_time)
        self.assertCall(OK, "TQ_SetRecordTime", {"bytes": pattern(32, 22).hex()})
        self.assertEqual(s.record_time, pattern(32, 22))

    def test_host_checks_of_records(self):
        def patched(record, offset, fmt, value):
            out = bytearray(record)
            struct.pack_into(fmt, out, offset, value)
            return bytes(out)

        def template(s, offset, fmt, value):
            s.users[1].backups[0] = patched(s.users[1].backups[0], offset, fmt, value)

        def backup12(s, offset, fmt, value):
            s.users[2].backups[12] = patched(s.users[2].backups[12], offset, fmt, value)

        def info(s, offset, fmt, value):
            s.users[1].info = patched(s.users[1].info, offset, fmt, value)

        def photo(s, offset, fmt, value):
            s.users[1].photo = patched(s.users[1].photo, offset, fmt, value)

        read_template = ("TQ_GetEnrollData", 1, 0, {"bytes": 816}, {"i32": 0})
        read_backup12 = ("TQ_GetEnrollData", 2, 12, {"bytes": 17520}, {"i32": 0})
        read_info = ("TQ_GetOneUserInfo", 1, {"i32": 0}, {"i32": 0}, {"f64": 0}, {"textout": 205}, {"textout": 52},
                     {"textout": 157}, {"void": 0})
        read_photo = ("TQ_GetPhotoData", 1, {"bytes": 15008}, {"i32": 0})
        cases = [
            ("template of another user", lambda s: template(s, 0, "<i", 2), read_template, E_BAD_DATA),
            ("template kind mark", lambda s: template(s, 4, "<H", 2), read_template, E_BAD_DATA),
            ("template index word", lambda s: template(s, 6, "<H", 7), read_template, OK),
            ("backup 12 of another user", lambda s: backup12(s, 0, "<i", 3), read_backup12, E_BAD_DATA),
            ("backup 12 kind mark", lambda s: backup12(s, 4, "<H", 1), read_backup12, E_BAD_DATA),
            ("user info of another user", lambda s: info(s, 0, "<i", 2), read_info, E_BAD_DATA),
            ("user info marker", lambda s: info(s, 8, "<H", 2), read_info, E_BAD_DATA),
            ("user info option", lambda s: info(s, 10, "<B", 2), read_info, E_ARGUMENT),
            ("photo of another user", lambda s: photo(s, 0, "<i", 2), read_photo, E_BAD_DATA),
            ("photo length", lambda s: photo(s, 6, "<H", 15009), read_photo, E_BAD_DATA),
            ("photo marker", lambda s: photo(s, 4, "<H", 9), read_photo, OK),
            # Another attendance-log format: the count is read, the records are not.
            ("attendance-log format", lambda s: setattr(s, "general_log_format", 2), ("TQ_LoadGeneralLogData", 0),
             E_NO_MEMORY),
            ("attendance-log format, no records", lambda s: (setattr(s, "general_log_format", 0),
                                                             setattr(s, "general_log", [])),
             ("TQ_LoadGeneralLogData", 0), E_EMPTY),
            ("management-log format", lambda s: setattr(s, "super_log_format", 0), ("TQ_LoadSuperLogData", 0),
             E_NO_CONNECTION),
        ]
        for name, change, call, expected in cases:
            with self.subTest(name):
                state = sample_state()
                change(state)
                with serving(state) as server:
                    slot = self.connect(server)
                    self.assertEqual(self.binding(call[0], slot, *call[1:])[0], expected)
                    self.binding("TQ_DisConnect", slot)
                    self.assertFalse([f for f in server.frames_in if f.command in (160, 161, 163, 164)])

    def test_no_access_control(self):
        state = sample_state()
        state.access_control = False
        with serving(state) as server:
            slot = self.connect(server)
            self.assertGreaterEqual(slot, 1)
            self.assertEqual(self.binding("TQ_GetDoorStatus", slot, {"i32": 0})[0], NOT_CONNECTED)
            self.assertEqual(self.binding("TQ_SetDoorStatus", slot, 1)[0], NOT_CONNECTED)
            self.binding("TQ_DisConnect", slot)
            self.assertEqual(state.door_status, 2)
            self.assertFalse([f for f in server.frames_in if f.command in (224, 225)])

    def test_settings_clock_and_counters(self):
        ranges = {1: (9, 255), 2: (10, 2), 3: (23, 240), 4: (24, 1), 5: (11, 1000), 6: (12, 100), 7: (22, 60),
                  8: (3, 7), 9: (28, 1)}
        for kind, (code, top) in ranges.items():
            with self.subTest(kind=kind):
                self.assertEqual(self.assertCall(OK, "TQ_GetDeviceInfo", kind, {"i32": -1}),
                                 [self.state.settings[code]])
                self.assertCall(OK, "TQ_SetDeviceInfo", kind, top - 1)
                self.assertEqual(self.state.settings[code], top - 1)
                self.assertCall(E_ARGUMENT, "TQ_SetDeviceInfo", kind, top + 1)
        self.state.settings[3] = 2
        self.assertEqual(self.assertCall(OK, "TQ_GetDeviceInfo", 8, {"i32": -1}), [0])

        (clock,) = self.assertCall(OK, "TQ_GetDeviceTime", {"f64": 0})
        self.assertEqual(from_ole(clock), datetime.datetime(2025, 3, 14, 15, 9, 26))
        self.assertCall(OK, "TQ_SetDeviceTime", ole((1999, 12, 31, 23, 59, 58)))
        self.assertEqual(self.state.clock, (1999, 12, 31, 23, 59, 58))

        for index, value in enumerate(self.state.counters()):
            self.assertEqual(self.assertCall(OK, "TQ_GetDeviceStatus", index, {"i32": -1}), [value], index)

    def test_product_data(self):
        for item, text in {1: "QZR-100", 2: "20240506", 3: "firmware 3.1", 6: "caf"}.items():
            self.assertEqual(self.assertCall(OK, "TQ_GetProductData", item, {"chars": 256}), [text])
        broken = sample_state()
        block = bytearray(broken.product)
        block[2] ^= 1
        broken.product = bytes(block)
        with serving(broken) as server:
            slot = self.connect(server)
            self.assertEqual(self.binding("TQ_GetProductData", slot, 1, {"chars": 256})[0], E_BAD_DATA)

    def test_recorded_files(self):
        (listing,) = self.assertCall(OK, "TQ_GetAllRecFileName", {"chars": 5001})
        self.assertEqual(listing, "clip0001.bin 120000\r\nclip0002.bin 10\r\n")
        self.assertEqual(self.assertCall(OK, "TQ_GetRecFileSize", 2024, 5, 6, 7, 8, {"i32": 0}), [120000])
        data = self.state.recorded_files[0].data
        for block in range(3):
            got, size = self.assertCall(OK, "TQ_GetRecFileData", block, 2024, 5, 6, 7, 8, {"bytes": 51200},
                                        {"i32": 0})
            self.assertEqual(bytes.fromhex(got), data[block * 51200:(block + 1) * 51200].ljust(51200, b"\0"))
            self.assertEqual(size, 51200)
        self.assertCall(E_REFUSED, "TQ_GetRecFileData", 3, 2024, 5, 6, 7, 8, {"bytes": 51200}, {"i32": 0})
        self.assertCall(E_REFUSED, "TQ_GetRecFileSize", 2024, 5, 6, 7, 7, {"i32": 0})

    def test_erasing_and_power(self):
        self.assertCall(OK, "TQ_EmptySuperLogData")
        self.assertEqual(self.state.super_log, [])
        self.assertCall(OK, "TQ_EmptyEnrollData")
        self.assertEqual((self.state.users, len(self.state.general_log)), ({}, 25000))
        self.assertCall(OK, "TQ_ClearMorvekData")
        self.assertEqual((self.state.general_log, self.state.log_photos), ([], []))
        self.assertCall(OK, "TQ_PowerOffDevice")
        self.assertFalse(self.state.powered)
        self.assertEqual(self.connect(timeout=300), E_NO_CONNECTION)
        self.state.powered = True
        self.assertGreaterEqual(self.connect(), 1)


if __name__ == "__main__":
    unittest.main(verbosity=2)
