"""Failures of the library's calls as exceptions carrying the result code."""

from typing import Dict, Type

from . import _raw


class QzrError(Exception):
    """A call failed; `code` is the library's result code and `name` its name."""

    def __init__(self, code: int, context: str) -> None:
        name, meaning = _raw.RESULTS.get(code, ("QZR_UNKNOWN", "a result code this binding does not know"))
        super().__init__("%s: %s (%d): %s" % (context, name, code, meaning))
        self.code = code
        self.name = name
        self.context = context


class QzrNoConnection(QzrError, ConnectionError):
    """The slot is not connected, the connect failed, or the link was lost."""


class QzrTimeout(QzrError, TimeoutError):
    """The terminal did not answer within the timeout."""


class QzrRefused(QzrError):
    """The terminal refused the request (a write, the password, a record it has not)."""


class QzrProtocolError(QzrError):
    """The terminal's answers broke the protocol, kept failing their checks, or
    it does not know the command."""


class QzrBadData(QzrError):
    """Data from the terminal or from a file failed a length, marker or checksum check."""


class QzrArgumentError(QzrError, ValueError):
    """The library refused an argument, or a USB-disk file could not be opened."""


_CLASSES: Dict[int, Type[QzrError]] = {
    _raw.QZR_NOT_CONNECTED: QzrNoConnection,
    _raw.QZR_E_NO_CONNECTION: QzrNoConnection,
    _raw.QZR_E_LINK_LOST: QzrNoConnection,
    _raw.QZR_E_TIMEOUT: QzrTimeout,
    _raw.QZR_E_WRITE_REFUSED: QzrRefused,
    _raw.QZR_E_DEVICE: QzrRefused,
    _raw.QZR_E_DEVICE_1: QzrRefused,
    _raw.QZR_E_DEVICE_2: QzrRefused,
    _raw.QZR_E_DEVICE_6: QzrRefused,
    _raw.QZR_E_DEVICE_9: QzrRefused,
    _raw.QZR_E_CHECKSUM: QzrProtocolError,
    _raw.QZR_E_UNKNOWN_CMD: QzrProtocolError,
    _raw.QZR_E_PROTOCOL: QzrProtocolError,
    _raw.QZR_E_BAD_DATA: QzrBadData,
    _raw.QZR_E_ARGUMENT: QzrArgumentError,
}


def error_for(code: int, context: str) -> QzrError:
    """The exception of the class that fits `code`."""
    return _CLASSES.get(code, QzrError)(code, context)


def check(code: int, context: str) -> None:
    """Raises the fitting QzrError unless `code` is QZR_OK."""
    if code != _raw.QZR_OK:
        raise error_for(code, context)
