"""Dates, texts and buffers between Python and the library."""

import ctypes
import datetime
import math
import os
from typing import Optional

# The library's 8-bit text: the ANSI code page on Windows, UTF-8 elsewhere.
ENCODING = "mbcs" if os.name == "nt" else "utf-8"
_EPOCH = datetime.datetime(1899, 12, 30)
_SECONDS_PER_DAY = 86400


def from_ole(value: float) -> Optional[datetime.datetime]:
    """An OLE Automation date as a naive datetime (the terminal's local time);
    None for a value outside the years 100 to 9999 or NaN."""
    if not (-657435.0 < value < 2958466.0):
        return None
    # Before the epoch the whole part counts days back, the fraction forward.
    whole = math.trunc(value)
    seconds = round(abs(value - whole) * _SECONDS_PER_DAY)
    days = int(whole)
    if seconds >= _SECONDS_PER_DAY:
        seconds -= _SECONDS_PER_DAY
        days += -1 if value < 0 else 1
    try:
        return _EPOCH + datetime.timedelta(days=days, seconds=seconds)
    except OverflowError:
        return None


def to_ole(when: datetime.datetime) -> float:
    """A datetime (its wall-clock fields; fractions of a second dropped) as an
    OLE Automation date."""
    day = datetime.datetime(when.year, when.month, when.day)
    days = (day - _EPOCH).days
    fraction = (when.hour * 3600 + when.minute * 60 + when.second) / _SECONDS_PER_DAY
    return days - fraction if days < 0 else days + fraction


def encode(text: str) -> bytes:
    """A str as the library's 8-bit text; ValueError when it holds a NUL."""
    if "\0" in text:
        raise ValueError("text with a NUL character")
    return text.encode(ENCODING)


def text_buffer(size: int) -> "ctypes.Array[ctypes.c_char]":
    """A zero-filled buffer of the binding's own for a text output."""
    return ctypes.create_string_buffer(size)


def decode(buffer: "ctypes.Array[ctypes.c_char]") -> str:
    """The text up to the first NUL of a text buffer."""
    return buffer.value.decode(ENCODING, errors="replace")


def text_out(buffer: "ctypes.Array[ctypes.c_char]") -> "ctypes._Pointer[ctypes._Pointer[ctypes.c_char]]":
    """The address of a pointer to `buffer`: what a textOut parameter takes.
    The pointer object lives as long as the returned one refers to it."""
    return ctypes.pointer(ctypes.cast(buffer, ctypes.POINTER(ctypes.c_char)))


def byte_buffer(size: int) -> "ctypes.Array[ctypes.c_uint8]":
    return (ctypes.c_uint8 * size)()


def byte_input(data: bytes) -> "ctypes.Array[ctypes.c_uint8]":
    """A copy of `data` for the library to read: it never keeps a pointer."""
    return (ctypes.c_uint8 * max(len(data), 1)).from_buffer_copy(data or b"\0")
