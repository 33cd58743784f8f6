/**
 * @file qzrattend_result.h
 * @brief Result codes of every QZRAttend export: one name per code, one meaning per name.
 *
 * QZR_OK (1) is success and QZR_NOT_CONNECTED (0) a slot that is not connected; every other code is negative and
 * a failure. The codes -3 and -20 to -23 are the transport's; they pass through the library unchanged.
 * QZR_ResultName() and QZR_ResultText() turn a code into its name and a one-line meaning; they are defined here,
 * in the header, so that they add no export. The library's own code refers to the codes only by these names.
 */
#ifndef QZRATTEND_RESULT_H
#define QZRATTEND_RESULT_H

#include <stdint.h>

/**
 * @defgroup results Result codes
 * What each code means; each export's documentation says when it returns which.
 * @{
 */
/** Success. */
#define QZR_OK 1
/**
 * The slot is not a connected slot, or no slot could be made for a connect (memory ran short); from the
 * access-control calls, also: the terminal has no access-control functions. Nothing was sent.
 */
#define QZR_NOT_CONNECTED 0
/**
 * The terminal refused an enrollment or photo write with an error number that has no code of its own; or an
 * unexpected failure inside the library.
 */
#define QZR_E_DEVICE (-1)
/**
 * A connect could not open its link (bad arguments, no such port or host, no terminal answering, terminal busy with
 * another host); or a log call found that the terminal never reported the log's record format.
 */
#define QZR_E_NO_CONNECTION (-2)
/** Data from the terminal or from a file failed a length, user number, marker or checksum check. */
#define QZR_E_BAD_DATA (-4)
/**
 * An argument is NULL or out of range; a USB-disk file cannot be opened or written (or a USB log file is empty); or
 * the terminal refused a write with error number 3.
 */
#define QZR_E_ARGUMENT (-5)
/**
 * The terminal refused the request (its error number stays in the reply); also the code of any failed recorded-file
 * list read.
 */
#define QZR_E_WRITE_REFUSED (-6)
/**
 * A walk has no further record to hand out (or another download took its buffer over); or the USB enrollment table
 * already holds 10000 users.
 */
#define QZR_E_NO_MORE (-7)
/** Nothing to download or write: the terminal reports zero records or users, or no USB enrollment table was built. */
#define QZR_E_EMPTY (-8)
/** No memory for a download buffer or a result; a user-list read that failed; or a USB log file that gave no record. */
#define QZR_E_NO_MEMORY (-9)
/** The terminal refused an enrollment or photo write with error number 1: the user is not enrolled. */
#define QZR_E_DEVICE_1 (-11)
/** The terminal refused an enrollment or photo write with error number 2: the record asked for is not there. */
#define QZR_E_DEVICE_2 (-12)
/** The terminal refused an enrollment or photo write with error number 6: no room left. */
#define QZR_E_DEVICE_6 (-14)
/** The terminal refused an enrollment or photo write with error number 9. */
#define QZR_E_DEVICE_9 (-15)

/* The transport's own codes, apart from the library's. */
/** No answer, go-ahead, chunk or acknowledgement came within the call's timeout. */
#define QZR_E_TIMEOUT (-3)
/** The connection closed or failed during the call (on TCP and USB, also at any earlier call of the connection). */
#define QZR_E_LINK_LOST (-20)
/** Frames kept failing their checksum: a fourth damaged frame in a row without progress. */
#define QZR_E_CHECKSUM (-21)
/** The terminal does not know the command (older firmware, or a model without the function). */
#define QZR_E_UNKNOWN_CMD (-22)
/** An answer broke the protocol's rules: another length than asked, a chunk past the end, a wrong password proof. */
#define QZR_E_PROTOCOL (-23)

/**
 * @brief The name of a result code, such as "QZR_E_TIMEOUT" for -3.
 * @param[in] code A result code.
 * @return The code's name as in this header, or NULL for a value that is no result code (a slot number above 1,
 *     for one).
 */
static inline const char* QZR_ResultName(int32_t code) {
    switch (code) {
        case QZR_OK: return "QZR_OK";
        case QZR_NOT_CONNECTED: return "QZR_NOT_CONNECTED";
        case QZR_E_DEVICE: return "QZR_E_DEVICE";
        case QZR_E_NO_CONNECTION: return "QZR_E_NO_CONNECTION";
        case QZR_E_BAD_DATA: return "QZR_E_BAD_DATA";
        case QZR_E_ARGUMENT: return "QZR_E_ARGUMENT";
        case QZR_E_WRITE_REFUSED: return "QZR_E_WRITE_REFUSED";
        case QZR_E_NO_MORE: return "QZR_E_NO_MORE";
        case QZR_E_EMPTY: return "QZR_E_EMPTY";
        case QZR_E_NO_MEMORY: return "QZR_E_NO_MEMORY";
        case QZR_E_DEVICE_1: return "QZR_E_DEVICE_1";
        case QZR_E_DEVICE_2: return "QZR_E_DEVICE_2";
        case QZR_E_DEVICE_6: return "QZR_E_DEVICE_6";
        case QZR_E_DEVICE_9: return "QZR_E_DEVICE_9";
        case QZR_E_TIMEOUT: return "QZR_E_TIMEOUT";
        case QZR_E_LINK_LOST: return "QZR_E_LINK_LOST";
        case QZR_E_CHECKSUM: return "QZR_E_CHECKSUM";
        case QZR_E_UNKNOWN_CMD: return "QZR_E_UNKNOWN_CMD";
        case QZR_E_PROTOCOL: return "QZR_E_PROTOCOL";
        default: return (const char*)0;
    }
}

/**
 * @brief A one-line meaning of a result code, for messages and logs.
 * @param[in] code A result code.
 * @return A sentence in English; "Unknown result code." for a value that is no result code. Never NULL.
 */
static inline const char* QZR_ResultText(int32_t code) {
    switch (code) {
        case QZR_OK: return "Success.";
        case QZR_NOT_CONNECTED:
            return "The slot is not a connected slot (or no slot could be made); for access control, the terminal has "
                   "none.";
        case QZR_E_DEVICE: return "The terminal reported an error number that has no code of its own.";
        case QZR_E_NO_CONNECTION:
            return "The connection could not be opened, or the terminal's log record format is unknown.";
        case QZR_E_BAD_DATA: return "Data from the terminal or a file failed a length, marker or checksum check.";
        case QZR_E_ARGUMENT:
            return "An argument is NULL or out of range, a file cannot be opened, or the terminal reported error "
                   "number 3.";
        case QZR_E_WRITE_REFUSED:
            return "The terminal refused the request, or the recorded-file list could not be read.";
        case QZR_E_NO_MORE: return "No further record to hand out, or the USB enrollment table is full.";
        case QZR_E_EMPTY: return "Nothing to download or write: zero entries.";
        case QZR_E_NO_MEMORY:
            return "Memory ran short, a download into the buffer failed, or a USB log file gave no record.";
        case QZR_E_DEVICE_1: return "The terminal reported error number 1 (user not enrolled).";
        case QZR_E_DEVICE_2: return "The terminal reported error number 2 (record not there).";
        case QZR_E_DEVICE_6: return "The terminal reported error number 6 (no room left).";
        case QZR_E_DEVICE_9: return "The terminal reported error number 9.";
        case QZR_E_TIMEOUT: return "The terminal did not answer within the timeout.";
        case QZR_E_LINK_LOST: return "The link dropped during the call.";
        case QZR_E_CHECKSUM: return "Frames kept failing their checksum.";
        case QZR_E_UNKNOWN_CMD: return "The terminal does not know the command.";
        case QZR_E_PROTOCOL: return "An answer broke the protocol's rules.";
        default: return "Unknown result code.";
    }
}

/** @} */

#endif
