"""The Pythonic layer against a running qzr-terminal."""

import datetime
import socket

import pytest

import qzrattend
from qzrattend import (AttendanceRecord, ManagementRecord, QzrArgumentError, QzrError, QzrNoConnection,
                       QzrProtocolError, QzrRefused, QzrTimeout, Terminal, User, UserInfo)

from conftest import Simulator


def test_logs_new_only_marks_read_and_sees_new_punches(terminal: Terminal, simulator: Simulator) -> None:
    logs = terminal.attendance_logs(new_only=True)
    assert list(logs) == [
        AttendanceRecord(2, 1, 0, datetime.datetime(2024, 5, 6, 8, 41, 7)),
        AttendanceRecord(1, 3, 1, datetime.datetime(2024, 5, 6, 17, 2, 30)),
    ]
    assert list(terminal.attendance_logs()) == []
    simulator.punch(7, 2, "2024-05-07 06:00:01")
    assert terminal.status.new_attendance_records == 1
    assert list(terminal.attendance_logs()) == [AttendanceRecord(7, 1, 2, datetime.datetime(2024, 5, 7, 6, 0, 1))]
    # All records, without touching the read mark.
    assert [r.enroll_number for r in terminal.attendance_logs(new_only=False)] == [1, 2, 1, 7]
    assert terminal.status.attendance_records == 4
    terminal.clear_attendance_log()
    assert list(terminal.attendance_logs(new_only=False)) == []


def test_management_log_and_an_interrupted_walk(terminal: Terminal) -> None:
    assert list(terminal.management_logs()) == [ManagementRecord(1, 7, 3, 1, datetime.datetime(2024, 5, 5, 17))]
    walk = terminal.attendance_logs(new_only=False)
    assert next(walk).enroll_number == 1
    terminal.users()  # another download replaces the one being walked
    with pytest.raises(RuntimeError):
        next(walk)


def test_status_settings_clock_and_product(terminal: Terminal) -> None:
    assert (terminal.status.users, terminal.status.managers, terminal.status.templates) == (3, 1, 3)
    assert (terminal.status.backups_10, terminal.status.backups_11, terminal.status.backups_12) == (1, 1, 1)
    assert terminal.status[1] == terminal.status.users
    terminal.settings[3] = 240
    terminal.settings.bell_setting = 0xFFFF
    assert terminal.settings[3] == 240 and terminal.settings.bell_setting == 0xFFFF
    with pytest.raises(ValueError):  # would reach setting 41 instead
        terminal.settings.bell_setting = 0x10000
    assert terminal.settings.bell_setting == 0xFFFF
    assert set(terminal.settings.as_dict()) == set(qzrattend.SETTING_KINDS)
    with pytest.raises(QzrArgumentError) as refused:
        terminal.settings[3] = 241
    assert (refused.value.code, refused.value.name) == (-5, "QZR_E_ARGUMENT")
    assert terminal.clock == datetime.datetime(2024, 5, 6, 7, 8, 9)
    terminal.clock = datetime.datetime(2030, 12, 31, 23, 59, 58)
    assert terminal.clock == datetime.datetime(2030, 12, 31, 23, 59, 58)
    assert terminal.product_data(1) == "QZR-T100"


def test_users_backups_info_and_photos(terminal: Terminal) -> None:
    assert terminal.users() == [User(1, 1, True, (0, 10)), User(2, 0, True, (0, 1, 12)), User(7, 0, False, (11,))]
    template = terminal.read_backup(1, 0)
    assert len(template) == 816 and template[8:24] == b"\x11" * 16
    block = terminal.read_backup(2, 12)
    assert len(block) == 17520 and block[6:14] == bytes(range(1, 9))
    assert terminal.read_backup_value(7, 11) == 77
    terminal.write_backup(5, 3, template)
    terminal.write_backup_value(5, 10, -123456)
    terminal.write_backup(5, 12, block)
    assert terminal.read_backup(5, 3)[8:] == template[8:]
    assert terminal.read_backup_value(5, 10) == -123456
    assert terminal.read_backup(5, 12)[6:] == block[6:]
    terminal.set_privilege(5, 1)
    terminal.enable_user(5, False)
    assert terminal.users()[2] == User(5, 1, False, (3, 10, 12))
    terminal.delete_backup(5, 3)
    terminal.save_enrollment()
    with pytest.raises(ValueError):
        terminal.write_backup(5, 1, b"short")

    assert terminal.get_user_info(1) == UserInfo(0, True, datetime.date(1981, 1, 11), "Ada", "Front desk", "")
    info = UserInfo(1, False, None, "Zoë Æbelø", "Nachtschicht ÄÖÜ", "夜班")
    terminal.set_user_info(2, info)
    assert terminal.get_user_info(2) == info
    with pytest.raises(ValueError):
        terminal.set_user_info(2, UserInfo(text1="x" * 16))
    terminal.delete_user_info(2)
    with pytest.raises(QzrRefused):
        terminal.get_user_info(2)

    assert terminal.get_photo(1) == bytes.fromhex("ffd8ffe000104a464946")
    photo = bytes(range(256)) * 58 + b"\xff" * 160
    terminal.set_photo(2, photo)
    assert terminal.get_photo(2) == photo
    terminal.set_photo(2, b"")
    assert terminal.get_photo(2) == b""
    terminal.delete_photo(2)


@pytest.mark.parametrize("fault, call, error, code", [
    ({"kind": "delay", "command": 180, "ms": 5000}, lambda t: t.status.users, QzrTimeout, -3),
    ({"kind": "unknown", "command": 176}, lambda t: t.settings[1], QzrProtocolError, -22),
    ({"kind": "refuse", "command": 179, "error": 3}, lambda t: setattr(t, "clock", datetime.datetime(2024, 1, 1)),
     QzrRefused, -6),
    ({"kind": "corrupt", "command": 178, "times": 8}, lambda t: t.clock, QzrProtocolError, -21),
    ({"kind": "dropAfter", "command": 156, "bytes": 4}, lambda t: t.get_photo(1), QzrNoConnection, -20),
])
def test_failures_raise_the_class_of_their_code(simulator: Simulator, fault: dict, call: object, error: type,
                                                code: int) -> None:
    with Terminal.connect_net(simulator.host, simulator.port, timeout=1.0) as terminal:
        simulator.fault(**fault)
        with pytest.raises(error) as raised:
            call(terminal)  # type: ignore[operator]
        assert raised.value.code == code
        assert raised.value.name == qzrattend.raw.RESULTS[code][0]
        assert raised.value.name in str(raised.value)


def test_connect_failures(simulator: Simulator) -> None:
    # A bound port that does not listen refuses the connection.
    with socket.socket() as closed:
        closed.bind(("127.0.0.1", 0))
        with pytest.raises(QzrNoConnection) as raised:
            Terminal.connect_net("127.0.0.1", closed.getsockname()[1], timeout=2)
        assert (raised.value.code, raised.value.name) == (-2, "QZR_E_NO_CONNECTION")
    simulator.control("set 0 /password 4321")
    with pytest.raises(QzrRefused) as raised:
        Terminal.connect_net(simulator.host, simulator.port, password=1234, timeout=2)
    assert raised.value.code == -6
    with Terminal.connect_net(simulator.host, simulator.port, password=4321, timeout=2) as terminal:
        assert terminal.status.users == 3
    with pytest.raises(QzrNoConnection):
        terminal.status.users
    with pytest.raises(ValueError):
        Terminal.connect_net(simulator.host, 0)
    assert issubclass(QzrTimeout, TimeoutError) and issubclass(QzrNoConnection, ConnectionError)
    assert issubclass(QzrArgumentError, ValueError) and issubclass(QzrRefused, QzrError)


def test_connect_serial(serial_line: str) -> None:
    with Terminal.connect_serial(serial_line, machine_number=1, timeout=2) as terminal:
        assert terminal.status.users == 3
    with pytest.raises(QzrNoConnection):
        Terminal.connect_serial(serial_line, machine_number=9, timeout=0.3)
