"""Finds and loads the shared library once per process."""

import ctypes
import ctypes.util
import os
import sys
import threading
from typing import Callable, List, Optional

from . import _raw

# The shared library's file names, the one a run-time install has first:
# on Linux that is the versioned name (libqzrattend.so.1); the bare .so
# comes only with the development files.
_NAMES = {"win32": ["QZRAttend.dll"], "darwin": ["libqzrattend.1.dylib", "libqzrattend.dylib"]}
_NAME_LIST = _NAMES.get(sys.platform, ["libqzrattend.so.1", "libqzrattend.so"])

_lock = threading.Lock()
_loaded: Optional[ctypes.CDLL] = None


def _open(path: str) -> ctypes.CDLL:
    # 32-bit Windows builds export __stdcall functions; every other build cdecl.
    if sys.platform == "win32" and ctypes.sizeof(ctypes.c_void_p) == 4:
        windll: Callable[[str], ctypes.CDLL] = getattr(ctypes, "WinDLL")
        return windll(path)
    return ctypes.CDLL(path)


def candidates() -> List[str]:
    """The places tried, in order: $QZRATTEND_LIBRARY alone when it is set,
    else the package's own directory, then the system's search path."""
    chosen = os.environ.get("QZRATTEND_LIBRARY")
    if chosen:
        return [chosen]
    here = os.path.dirname(os.path.abspath(__file__))
    beside = [os.path.join(here, name) for name in _NAME_LIST]
    found = ctypes.util.find_library("qzrattend")
    return beside + ([found] if found else []) + _NAME_LIST


def library() -> ctypes.CDLL:
    """The loaded library with every export declared; OSError when none loads."""
    global _loaded
    with _lock:
        if _loaded is None:
            tried = []
            for path in candidates():
                if os.sep in path and not os.path.exists(path):
                    tried.append("%s: no such file" % path)
                    continue
                try:
                    lib = _open(path)
                except OSError as e:
                    tried.append(str(e))
                    continue
                _raw.declare(lib)
                _loaded = lib
                break
            else:
                raise OSError("cannot load the QZRAttend library (set QZRATTEND_LIBRARY to its path): " +
                              "; ".join(tried))
        return _loaded
