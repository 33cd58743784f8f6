"""A Python host that loads the shipped library with ctypes, connects to a
simulated terminal, downloads its attendance log and ends in one of the
modes of load_host.cpp (exit, unload, unload-during-call, exit-during-call).
Prints "ok" and exits 0 when every step went as a host may expect.

    python3 load_host.py MODE ANNOUNCE_FILE LIBRARY
"""
import ctypes
import _ctypes
import socket
import sys
import threading

WAIT_MS = 300
NO_MORE = -7


def new_terminal(announce_file):
    with open(announce_file) as f:
        words = [line.split() for line in f]
    port = next(int(w[2]) for w in words if len(w) == 3 and w[0] == "control")
    with socket.create_connection(("127.0.0.1", port), timeout=10) as control:
        lines = control.makefile("rw", newline="\n")

        def ask(line):
            lines.write(line + "\n")
            lines.flush()
            answer = lines.readline().strip()
            if not answer.startswith("ok "):
                sys.exit("simulator: " + answer)
            return answer[3:]

        return int(ask("tcp " + ask("new")))


def download(lib, port):
    slot = lib.TQ_ConnectNet(b"127.0.0.1", port, 5000, 0, 0)
    if slot <= 0:
        sys.exit("connect gave %d" % slot)
    r = lib.TQ_LoadGeneralLogData(slot, 0)
    if r != 1:
        sys.exit("log load gave %d" % r)
    enroll, verify, attend = ctypes.c_int32(), ctypes.c_int32(), ctypes.c_int32()
    when = ctypes.c_double()
    records = 0
    while True:
        r = lib.TQ_GetGeneralLogData(slot, ctypes.byref(enroll), ctypes.byref(verify), ctypes.byref(attend),
                                     ctypes.byref(when))
        if r != 1:
            break
        records += 1
    if r != NO_MORE or records != 6:
        sys.exit("%d records, then %d" % (records, r))


def main():
    mode, announce_file, library = sys.argv[1:4]
    port = new_terminal(announce_file)
    lib = ctypes.CDLL(library)
    lib.TQ_ConnectNet.argtypes = [ctypes.c_char_p] + [ctypes.c_int32] * 4
    download(lib, port)

    if mode == "exit":
        print("ok")
        return
    if mode == "unload":
        _ctypes.dlclose(lib._handle)
        print("ok")
        return

    silent = socket.socket()
    silent.bind(("127.0.0.1", 0))
    silent.listen(4)
    silent.settimeout(10)
    silent_port = silent.getsockname()[1]

    def waiting_call():
        return lib.TQ_ConnectNet(b"127.0.0.1", silent_port, WAIT_MS, 0, 0)

    if mode == "exit-during-call":
        # ctypes lets go of the interpreter lock for the call, which is still
        # waiting when the interpreter shuts down and the process exits.
        threading.Thread(target=waiting_call, daemon=True).start()
        peer, _ = silent.accept()
        print("ok", flush=True)
        return
    if mode == "unload-during-call":
        outcome = {}

        def unload():
            outcome["peer"] = silent.accept()[0]
            _ctypes.dlclose(lib._handle)
            outcome["unloaded"] = True

        unloader = threading.Thread(target=unload)
        unloader.start()
        r = waiting_call()
        unloader.join()
        if not outcome.get("unloaded") or r > 0:
            sys.exit("unload during the call: %r, call gave %d" % (outcome, r))
        print("ok")
        return
    sys.exit("unknown mode " + mode)


main()
