"""A qzr-terminal process per test: its own temp folder, free ports, stopped by pid."""

import json
import os
import shutil
import signal
import socket
import subprocess
import time
from dataclasses import dataclass
from pathlib import Path
from typing import Dict, Iterator

import pytest

ROOT = Path(__file__).resolve().parents[3]
STATE = ROOT / "bindings" / "testdata" / "terminal.json"


def simulator_program() -> str:
    return os.environ.get("QZR_TERMINAL", str(ROOT / "build" / "linux" / "bin" / "qzr-terminal"))


@dataclass
class Simulator:
    host: str
    port: int
    control_port: int
    pid: int
    folder: Path

    def control(self, line: str) -> str:
        """One control line; the answer after "ok", or AssertionError."""
        with socket.create_connection(("127.0.0.1", self.control_port), timeout=10) as s:
            s.sendall(line.encode() + b"\n")
            answer = b""
            while not answer.endswith(b"\n"):
                chunk = s.recv(65536)
                assert chunk, "the control connection closed"
                answer += chunk
        text = answer.decode().strip()
        assert text.startswith("ok"), "%s -> %s" % (line, text)
        return text[2:].strip()

    def punch(self, enroll: int, attend: int, when: str) -> None:
        record = {"enrollNumber": enroll, "attendCode": attend, "verifyCode": 1, "time": when}
        self.control("set 0 /generalLog/records/- " + json.dumps(record))

    def fault(self, **fault: object) -> None:
        self.control("fault 0 " + json.dumps(fault))


def start_simulator(folder: Path, *serve: str) -> "subprocess.Popen[bytes]":
    state_file = folder / "terminal.json"
    shutil.copy(STATE, state_file)
    announce = folder / "announce"
    return subprocess.Popen([simulator_program(), "--state", str(state_file), "--control", "0",
                             "--announce", str(announce), *(serve or ("--tcp", "0"))], stdout=subprocess.DEVNULL)


def stop(process: "subprocess.Popen[bytes]") -> None:
    os.kill(process.pid, signal.SIGTERM)
    process.wait(timeout=20)


def wait_for_announce(process: "subprocess.Popen[bytes]", announce: Path) -> Dict[str, str]:
    deadline = time.monotonic() + 20
    while not announce.exists():
        assert process.poll() is None, "qzr-terminal exited with %s" % process.returncode
        assert time.monotonic() < deadline, "qzr-terminal did not announce itself"
        time.sleep(0.02)
    lines = {}
    for line in announce.read_text().splitlines():
        words = line.split()
        lines[words[0] if words[0] != "terminal" else words[4]] = line
    return lines


@pytest.fixture
def simulator(tmp_path: Path) -> Iterator[Simulator]:
    process = start_simulator(tmp_path)
    try:
        lines = wait_for_announce(process, tmp_path / "announce")
        tcp = lines["tcp"].split()
        control = lines["control"].split()
        yield Simulator(tcp[5], int(tcp[6]), int(control[2]), process.pid, tmp_path)
    finally:
        stop(process)


@pytest.fixture
def serial_line(tmp_path: Path) -> Iterator[str]:
    """The device of a simulated serial line with terminal 1 on it."""
    process = start_simulator(tmp_path, "--serial")
    try:
        yield wait_for_announce(process, tmp_path / "announce")["line"].split()[2]
    finally:
        stop(process)


@pytest.fixture
def terminal(simulator: Simulator) -> Iterator["object"]:
    from qzrattend import Terminal
    with Terminal.connect_net(simulator.host, simulator.port, timeout=5) as t:
        yield t

