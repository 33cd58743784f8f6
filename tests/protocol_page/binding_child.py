#!/usr/bin/python3
"""Runs library calls for test_terminal.py, one JSON line in, one out.

A child process of its own, so that the test's terminal lives in a process
that never loaded the library. Each line names an export and its arguments:

    {"call": "TQ_GetDeviceStatus", "args": [1, 8, {"i32": 0}]}

An argument is a number, a string (8-bit text), null, or one of
    {"i32": N}      an int32_t the call may write
    {"f64": X}      a double the call may write
    {"bytes": HEX}  a byte buffer the call reads or writes, or {"bytes": N} of N zeros
    {"textout": N}  a char** to a buffer of N bytes
    {"chars": N}    a char* buffer of N bytes
    {"void": 0}     the address of a scratch variable
and the answer is {"rc": RESULT, "out": [...]} with the value of each of
these, in order (hex for bytes, text up to its NUL for text).
"""

import ctypes
import json
import sys

from qzrattend import _library


def run(lib, request):
    function = getattr(lib, request["call"])
    argtypes = function.argtypes
    args, outs = [], []
    for index, arg in enumerate(request["args"]):
        if isinstance(arg, dict):
            ((kind, init),) = arg.items()
            if kind == "i32":
                cell = ctypes.c_int32(init)
                args.append(ctypes.byref(cell))
                outs.append(lambda cell=cell: cell.value)
            elif kind == "f64":
                cell = ctypes.c_double(init)
                args.append(ctypes.byref(cell))
                outs.append(lambda cell=cell: cell.value)
            elif kind == "bytes":
                data = bytes(init) if isinstance(init, int) else bytes.fromhex(init)
                cell = (ctypes.c_uint8 * max(1, len(data))).from_buffer_copy(data or b"\0")
                args.append(ctypes.cast(cell, argtypes[index]))
                outs.append(lambda cell=cell, n=len(data): bytes(cell)[:n].hex())
            elif kind in ("textout", "chars"):
                cell = ctypes.create_string_buffer(init)
                if kind == "textout":
                    pointer = ctypes.cast(cell, ctypes.POINTER(ctypes.c_char))
                    args.append(ctypes.byref(pointer))
                else:
                    args.append(ctypes.cast(cell, argtypes[index]))
                outs.append(lambda cell=cell: cell.value.decode("utf-8", "replace"))
            elif kind == "void":
                cell = ctypes.c_int32(0)
                args.append(ctypes.cast(ctypes.byref(cell), ctypes.c_void_p))
            else:
                raise ValueError(kind)
        elif isinstance(arg, str):
            args.append(arg.encode("utf-8"))
        else:
            args.append(arg)
    rc = function(*args)
    return {"rc": rc, "out": [out() for out in outs]}


def main():
    lib = _library.library()
    for line in sys.stdin:
        try:
            answer = run(lib, json.loads(line))
        except Exception as e:  # reported to the test, which fails on it
            answer = {"error": "%s: %s" % (type(e).__name__, e)}
        sys.stdout.write(json.dumps(answer) + "\n")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
