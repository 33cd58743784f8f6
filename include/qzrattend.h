/**
 * @file qzrattend.h
 * @brief QZRAttend: host-side access to fingerprint time-attendance terminals over a serial line, TCP/IP or USB,
 * and to the files that terminals write to a USB disk.
 *
 * @par Results
 * Every export returns a signed 32-bit result code (qzrattend_result.h): QZR_OK (1) for success,
 * QZR_NOT_CONNECTED (0) for a slot that is not connected, negative codes for failures. QZR_ResultName() and
 * QZR_ResultText() give each code's name and meaning. A connect export returns the slot number (1 or more) that
 * names the connection in every later call. Any export that does work may also return QZR_E_NO_MEMORY when the
 * host runs out of memory during the call; the export blocks below list it only where it is a designed outcome.
 *
 * @par Connections
 * - TCP/IP, TQ_ConnectNet(): netAddress is a host name or an IPv4 or IPv6 address; netParam1 the port (1 to
 *   65535); netParam2 the connect timeout in ms (0: 5000) and the answer timeout (0: 10000); netCode the
 *   communication password, which never travels in the clear.
 * - Serial, TQ_ConnectComm(): machineNumber the terminal's number on the line (0 to 65534); commParam1 the port
 *   number (COMn on Windows, /dev/ttyS(n-1) elsewhere) unless commText names the device; commParam2 the baud
 *   rate (0: 115200); commParam3 the answer timeout in ms (0: 10000).
 * - USB, TQ_ConnectUSB(): terminals are USB serial devices; the library searches them for the one that answers
 *   with machineNumber (0: the first that answers), waiting up to 1 s for each; the answer timeout is 10000 ms.
 *
 * @par Blocking
 * Every export runs on the caller's thread and returns when its transfers end. The "link's answer timeout"
 * above bounds each wait for the next frame of an exchange (the answer, the go-ahead, the next chunk or
 * acknowledgement); it starts again whenever the transfer makes progress, so a long download is bounded by
 * silence, not by its length. Some commands use a fixed timeout instead, whatever the link's: 15 s, 21 s, 26 s
 * or 300 s, as each export says. A damaged frame is asked for again up to 3 times, each with a fresh wait. The
 * log loads also pause while the terminal marks records read. Calls on different slots may run on different
 * threads at once; calls on one slot must not overlap, and neither must calls that fall back to the offline
 * device (the USB-disk file calls and the log walks on a slot that is not connected). See docs/protocol.md for
 * the protocol under these calls.
 *
 * @par Dates
 * Dates are OLE Automation dates: days since 30 December 1899, the fraction the time of day, in the terminal's
 * local time. The library converts them to and from calendar fields in the host's floating-point precision: on
 * 32-bit x86 a host whose x87 unit runs at 64-bit precision may get dates one unit in the last place apart from
 * those of a host at the usual 53-bit precision.
 *
 * @par Text
 * Text is zero-terminated 8-bit text: the thread's ANSI code page on Windows, UTF-8 elsewhere. Hex text is two
 * lowercase digits per byte with a space between bytes ("01 ab 00"); the hex text of N bytes takes 3N bytes with
 * its NUL. Hex text given to the library may use either case, and characters that are not hex digits are
 * skipped. A `textOut` parameter is the address of the host's pointer to its own buffer: the library copies the
 * text and its NUL into that buffer, on success only, and never learns the buffer's size, so the host sizes it
 * as each parameter says. Every buffer stays the host's; the library keeps no pointer to it.
 */
#ifndef QZRATTEND_H
#define QZRATTEND_H

#include <stdint.h>

#include "qzrattend_result.h"

/** @brief The exports' calling convention: __stdcall on 32-bit Windows, the platform's C convention elsewhere. */
#if defined(_WIN32) && !defined(_WIN64)
#define QZR_CALL __stdcall
#else
#define QZR_CALL
#endif

/** @brief Marks an export of the shared library. */
#if defined(_WIN32)
#define QZR_API /* exported through the module definition file */
#elif defined(__GNUC__)
#define QZR_API __attribute__((visibility("default")))
#else
#define QZR_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/**
 * @defgroup connection Connection
 * A connect export opens a link to one terminal, checks that the terminal answers, and returns a slot number (1 or
 * more) that names the connection in every later call. A failed connect leaves its slot idle for the next connect.
 * TQ_DisConnect ends the connection; the slot may then be handed out again.
 * @{
 */

/**
 * @brief Connects to a terminal on a serial line (RS-232 or RS-485) and returns its slot.
 *
 * @param[in] machineNumber The terminal's number on the line, 0 to 65534; the terminal must answer to it.
 * @param[in] commParam1 Serial port number, 1 or more: COMn on Windows, /dev/ttyS(n-1) elsewhere. Ignored when commText
 *     names the device.
 * @param[in] commParam2 Baud rate; 0 means 115200. POSIX takes the standard rates from 1200 to 921600.
 * @param[in] commText Device name that overrides commParam1 ("/dev/ttyUSB0", "COM12"); NULL or empty to use commParam1.
 *     May be NULL.
 * @param[in] commParam3 Answer timeout in ms for the hello and for every later call that passes no fixed timeout; 0
 *     means 10000.
 * @param[in] reservedValue Not used; pass 0.
 * @return The slot number, 1 or more, when connected; otherwise one of these codes:
 * @retval QZR_NOT_CONNECTED no slot could be made (memory ran short); no connect was tried.
 * @retval QZR_E_NO_CONNECTION machineNumber out of range, no port named, or the port does not open (missing, in use,
 *     not a terminal device, unsupported baud rate).
 * @retval QZR_E_WRITE_REFUSED the terminal refused the device information read.
 * @retval QZR_E_TIMEOUT the terminal did not answer the hello or the device information read in time.
 * @retval QZR_E_LINK_LOST the link dropped during the connect.
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the device information command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol.
 * @par Blocking
 *     Waits up to commParam3 ms (10 s when 0) for the terminal's welcome and again for each frame of the device
 *     information read.
 * @note The port is opened for this connection alone (an exclusive lock on POSIX, no sharing on Windows); a plain file
 *     of that name is refused, never written.
 * @note The line runs raw: 8 data bits, no parity, one stop bit, no flow control. Several terminals may share one
 *     RS-485 line, each on its own slot with its own machineNumber.
 * @note On failure the slot stays idle and the next connect takes the same number again.
 */
QZR_API int32_t QZR_CALL TQ_ConnectComm(int32_t machineNumber, int32_t commParam1, int32_t commParam2,
                                        const char* commText, int32_t commParam3, int32_t reservedValue);

/**
 * @brief Connects to a terminal over TCP/IP, proves the communication password and returns the slot.
 *
 * @param[in] netAddress Host name, or IPv4 or IPv6 address, of the terminal; each address of a name is tried within the
 *     connect time. Must not be NULL.
 * @param[in] netParam1 TCP port, 1 to 65535 (terminals listen on 5005 unless set otherwise).
 * @param[in] netParam2 Timeout in ms for the TCP connect (0: 5000) and the answer timeout of every later call that
 *     passes no fixed timeout (0: 10000).
 * @param[in] netCode The terminal's communication password (0 when none is set). It never travels: the host proves that
 *     it knows it.
 * @param[in] reservedValue Not used; pass 0.
 * @return The slot number, 1 or more, when connected; otherwise one of these codes:
 * @retval QZR_NOT_CONNECTED no slot could be made (memory ran short); no connect was tried.
 * @retval QZR_E_NO_CONNECTION netAddress NULL or empty, netParam1 out of range, the TCP connect failed, or the terminal
 *     is busy with another host.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the password or the device information read.
 * @retval QZR_E_TIMEOUT the terminal did not answer the hello, the password check or the device information read in
 *     time.
 * @retval QZR_E_LINK_LOST the link dropped during the connect.
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the device information command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol, or its proof of the password is wrong.
 * @par Blocking
 *     Waits up to netParam2 ms (5 s when 0) for the TCP connect and the welcome, then up to netParam2 ms (10 s when 0)
 *     for each frame of the password check and the device information read; a refused password adds a 0.5 s pause.
 * @note A terminal serves one host at a time; a second connect to it fails with QZR_E_NO_CONNECTION while the first
 *     holds it.
 * @note On failure the slot stays idle and the next connect takes the same number again.
 */
QZR_API int32_t QZR_CALL TQ_ConnectNet(const char* netAddress, int32_t netParam1, int32_t netParam2, int32_t netCode,
                                       int32_t reservedValue);

/**
 * @brief Finds a terminal among the USB serial devices and connects to it; returns the slot.
 *
 * @param[in] machineNumber Machine number the terminal must answer with, 0 to 65534; 0 takes the first USB terminal
 *     that answers.
 * @param[in] reservedValue Not used; pass 0.
 * @return The slot number, 1 or more, when connected; otherwise one of these codes:
 * @retval QZR_NOT_CONNECTED no slot could be made (memory ran short); no connect was tried.
 * @retval QZR_E_NO_CONNECTION machineNumber out of range, or no free USB serial device has a terminal that answers with
 *     machineNumber.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the device information read.
 * @retval QZR_E_TIMEOUT the terminal did not answer the hello or the device information read in time.
 * @retval QZR_E_LINK_LOST the link dropped during the connect.
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the device information command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol.
 * @par Blocking
 *     Waits up to 1 s for each USB serial device searched, then up to 10 s for each frame of the device information
 *     read. Searches of one process run one at a time, so a connect may also wait for another thread's search.
 * @note The search looks at the ttyACM* entries of /dev on POSIX (shorter names first) and at the USB serial-port
 *     interfaces on Windows (in COM order), skipping devices that are in use.
 * @note A device that goes away during a call answers QZR_E_LINK_LOST. On Windows the first USB connect of the process
 *     also creates the hidden window that receives device-change messages; a connected USB terminal that is unplugged
 *     then has its slot disconnected, so the slot's calls answer QZR_NOT_CONNECTED.
 */
QZR_API int32_t QZR_CALL TQ_ConnectUSB(int32_t machineNumber, int32_t reservedValue);

/**
 * @brief Ends the connection of a slot; the slot turns idle and may be handed out again.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @par Blocking
 *     Does not wait for calls still running on the slot (from another thread): new calls find the slot not connected at
 *     once, and the link is closed when the last running call ends. Closing a TCP link sends the goodbye and closes at
 *     once, without waiting for the terminal's end.
 * @note A slot that is not connected is left as it is; calling it twice is harmless.
 * @note The slot's download buffer is kept with the idle slot until its next use; a walk on the slot after the
 *     disconnect answers QZR_NOT_CONNECTED, as do all slot calls except the offline ones.
 */
QZR_API void QZR_CALL TQ_DisConnect(int32_t slot);

/** @} */

/**
 * @defgroup terminal_control Terminal control
 * Calls that act on the terminal as a whole: keypad and sensor on or off, power.
 * @{
 */

/**
 * @brief Enables or disables the terminal's keypad and fingerprint sensor, as a host does around a long transfer.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] enableFlag Non-zero low byte enables the keypad and sensor, 0 in the low byte disables them (only the low
 *     8 bits count).
 * @return One of these result codes:
 * @retval QZR_OK done, or (enabling) the slot's last call failed with QZR_E_NO_CONNECTION, QZR_E_TIMEOUT or
 *     QZR_E_BAD_DATA, so the terminal is taken as enabled without asking.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     Enabling: one exchange, waiting up to 15 s (a fixed timeout) for each frame. Disabling sends the command twice
 *     (an enable, then the disable), each waiting up to 15 s per frame.
 * @note Enabling right after a failed call returns QZR_OK at once and sends nothing, so an error path does not stall on
 *     a terminal that just failed to answer.
 */
QZR_API int32_t QZR_CALL TQ_EnableDevice(int32_t slot, int32_t enableFlag);

/**
 * @brief Sends the power-on broadcast to every terminal on the slot's line.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @par Blocking
 *     Sends one frame and waits for no answer.
 * @note Nothing is returned: neither failure nor a slot that is not connected is reported.
 */
QZR_API void QZR_CALL TQ_PowerOnAllDevice(int32_t slot);

/**
 * @brief Powers the terminal off.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to the link's answer timeout for each frame.
 * @note The terminal stops answering once it is off; disconnect the slot afterwards.
 */
QZR_API int32_t QZR_CALL TQ_PowerOffDevice(int32_t slot);

/** @} */

/**
 * @defgroup status Status, settings and clock
 * The terminal's status counters (numbers of users, records and the like), its numbered settings and its clock. Dates
 * are OLE Automation dates in the terminal's local time.
 * @{
 */

/**
 * @brief Reads one of the terminal's status counters.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] statusIndex Counter number, 0 to 23 (1: users, 8: new attendance records, 9: new management records, 10:
 *     all attendance records, 11: all management records; see docs/protocol.md for the rest).
 * @param[out] value Receives the counter on success; not written on failure. May be NULL.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_ARGUMENT statusIndex outside 0 to 23; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to the link's answer timeout for each frame.
 */
QZR_API int32_t QZR_CALL TQ_GetDeviceStatus(int32_t slot, int32_t statusIndex, int32_t* value);

/**
 * @brief Reads one of the terminal's numbered settings.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] infoKind Setting number: 1 to 9, or 40 (the bell setting). Ranges: 1: 0-255, 2: 0-2, 3: 0-240, 4: 0-1, 5:
 *     0-1000, 6: 0-100, 7: 0-60, 8: 3-7, 9: 0-1, 40: any.
 * @param[out] value Receives the setting on success; not written on failure. May be NULL.
 * @return One of these result codes:
 * @retval QZR_OK done; for kind 8 a value outside 3 to 7 is handed out as 0.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_ARGUMENT infoKind is not 1 to 9 or 40; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to the link's answer timeout for each frame.
 */
QZR_API int32_t QZR_CALL TQ_GetDeviceInfo(int32_t slot, int32_t infoKind, int32_t* value);

/**
 * @brief Changes one of the terminal's numbered settings.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] infoKind Setting number: 1 to 9, or 40 (see TQ_GetDeviceInfo for each kind's range).
 * @param[in] value New value, within the kind's range (unsigned).
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_ARGUMENT infoKind unknown or value outside its range; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to the link's answer timeout for each frame.
 */
QZR_API int32_t QZR_CALL TQ_SetDeviceInfo(int32_t slot, int32_t infoKind, uint32_t value);

/**
 * @brief Reads the terminal's clock.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[out] dateTime Receives the terminal's clock as an OLE Automation date on success, 0.0 if the terminal's clock
 *     record holds no valid date; not written on failure. May be NULL.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to the link's answer timeout for each frame.
 */
QZR_API int32_t QZR_CALL TQ_GetDeviceTime(int32_t slot, double* dateTime);

/**
 * @brief Sets the terminal's clock.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] dateTime The new time as an OLE Automation date (local time of the terminal); the day of the week is
 *     worked out from it.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the clock record (for one, a dateTime that no calendar date
 *     matches).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to the link's answer timeout for each frame.
 * @note A dateTime outside the calendar range (or NaN) is sent as a clock record that no clock can hold, for the
 *     terminal to refuse.
 */
QZR_API int32_t QZR_CALL TQ_SetDeviceTime(int32_t slot, double dateTime);

/** @} */

/**
 * @defgroup logs Logs
 * The attendance log (general log) and the management log (super log). A load downloads the records into the slot's one
 * download buffer; the walk export then hands them out one per call until it returns QZR_E_NO_MORE. Any later download
 * on the same slot (another log, the user list, the recorded-file list, a USB file) takes the buffer over and ends the
 * walk.
 * @{
 */

/**
 * @brief Downloads the management log into the slot's download buffer for walking.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] readFlag Non-zero: only the records not yet read, and mark them read once downloaded. 0: every record,
 *     marking nothing.
 * @return One of these result codes:
 * @retval QZR_OK downloaded; walk the records with TQ_GetSuperLogData.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_NO_CONNECTION the terminal did not report the management log's record format at connect; nothing is
 *     sent.
 * @retval QZR_E_EMPTY the counter read 0: no records to download.
 * @retval QZR_E_NO_MEMORY no buffer for the records (memory short, an impossible count).
 * @retval QZR_E_WRITE_REFUSED the terminal refused the counter read, the record read or the mark-read command.
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     Three exchanges (counter, records, mark read) waiting up to the link's answer timeout for each frame; the record
 *     read restarts its wait on every chunk, so a long log is bounded by silence, not length. With readFlag non-zero,
 *     then a pause of 1 s per started 10000 records while the terminal marks them read.
 * @note The walk starts from the first record; an earlier walk of the same kind starts over.
 * @note On a failed record read the buffer is released; the terminal keeps every record (nothing is marked read).
 * @note If marking read fails, its code is returned and the records stay downloaded and can be walked; whether the
 *     terminal marked them read is then not known (an answer lost on the way looks the same as a command that never
 *     ran), so a host keeps what it walks.
 * @note The records stay on the terminal until the TQ_EmptySuperLogData call.
 */
QZR_API int32_t QZR_CALL TQ_LoadSuperLogData(int32_t slot, int32_t readFlag);

/**
 * @brief Hands out the next record of the downloaded or file-loaded management log.
 *
 * @param[in] slot Slot number; one that is not connected (0, for one) walks the offline device.
 * @param[out] managerNumber Receives the number of the manager who acted. May be NULL.
 * @param[out] enrollNumber Receives the user the action was about. May be NULL.
 * @param[out] operationCode Receives the operation, 1 to 41; 0 for a code outside that range. May be NULL.
 * @param[out] verifyCode Receives how the manager verified, 1 to 12 or 20 to 22; 0 for any other code. May be NULL.
 * @param[out] dateTime Receives the record's time as an OLE Automation date. May be NULL.
 * @return One of these result codes:
 * @retval QZR_OK a record was handed out.
 * @retval QZR_E_NO_MORE no record is left, nothing was loaded, or another download took the buffer over; the buffer of
 *     this log is released.
 * @retval QZR_E_NO_CONNECTION the device's record format for this log is unknown (a connect did not report it).
 * @par Blocking
 *     Does not block.
 * @note Records whose time is not a valid date, lies before 1945, or lies in a year after that of the host's local date
 *     plus 10 days (taken at the load) are skipped without a word.
 * @note A slot that is not connected walks the offline device, where TQ_USBLoadSuperLogDataFromFile put its records.
 * @note Outputs are written only on QZR_OK.
 */
QZR_API int32_t QZR_CALL TQ_GetSuperLogData(int32_t slot, int32_t* managerNumber, int32_t* enrollNumber,
                                            int32_t* operationCode, int32_t* verifyCode, double* dateTime);

/**
 * @brief Erases the whole management log on the terminal.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to 26 s (a fixed timeout, whatever the link's) for each frame.
 * @note Erases read and unread records alike; a download already made stays walkable.
 */
QZR_API int32_t QZR_CALL TQ_EmptySuperLogData(int32_t slot);

/**
 * @brief Downloads the attendance log into the slot's download buffer for walking.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] readFlag Non-zero: only the records not yet read, and mark them read once downloaded. 0: every record,
 *     marking nothing.
 * @return One of these result codes:
 * @retval QZR_OK downloaded; walk the records with TQ_GetGeneralLogData.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_EMPTY the counter read 0: no records to download.
 * @retval QZR_E_NO_MEMORY no buffer for the records (memory short, an impossible count, or a record format the terminal
 *     did not report).
 * @retval QZR_E_WRITE_REFUSED the terminal refused the counter read, the record read or the mark-read command.
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     Three exchanges (counter, records, mark read) waiting up to the link's answer timeout for each frame; the record
 *     read restarts its wait on every chunk, so a long log is bounded by silence, not length. With readFlag non-zero,
 *     then a pause of 1 s per started 10000 records while the terminal marks them read.
 * @note The walk starts from the first record; an earlier walk of the same kind starts over.
 * @note On a failed record read the buffer is released; the terminal keeps every record (nothing is marked read).
 * @note If marking read fails, its code is returned and the records stay downloaded and can be walked; whether the
 *     terminal marked them read is then not known (an answer lost on the way looks the same as a command that never
 *     ran), so a host keeps what it walks.
 * @note The records stay on the terminal until the TQ_EmptyGeneralLogData call.
 */
QZR_API int32_t QZR_CALL TQ_LoadGeneralLogData(int32_t slot, int32_t readFlag);

/**
 * @brief Hands out the next record of the downloaded or file-loaded attendance log.
 *
 * @param[in] slot Slot number; one that is not connected (0, for one) walks the offline device.
 * @param[out] enrollNumber Receives the user number. May be NULL.
 * @param[out] verifyCode Receives how the user verified, 1 to 12 or 20 to 22; 0 for any other code. May be NULL.
 * @param[out] attendCode Receives the attendance code (in, out, break and so on), 0 to 6; 0 for any other code. May be
 *     NULL.
 * @param[out] dateTime Receives the record's time as an OLE Automation date. May be NULL.
 * @return One of these result codes:
 * @retval QZR_OK a record was handed out.
 * @retval QZR_E_NO_MORE no record is left, nothing was loaded, or another download took the buffer over; the buffer of
 *     this log is released.
 * @retval QZR_E_NO_CONNECTION the device's record format for this log is unknown (a connect did not report it).
 * @par Blocking
 *     Does not block.
 * @note Records whose time is not a valid date, lies before 1945, or lies in a year after that of the host's local date
 *     plus 10 days (taken at the load) are skipped without a word.
 * @note A slot that is not connected walks the offline device, where TQ_USBLoadGeneralLogDataFromFile put its records.
 * @note Outputs are written only on QZR_OK.
 */
QZR_API int32_t QZR_CALL TQ_GetGeneralLogData(int32_t slot, int32_t* enrollNumber, int32_t* verifyCode,
                                              int32_t* attendCode, double* dateTime);

/**
 * @brief Erases the whole attendance log on the terminal.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to 26 s (a fixed timeout, whatever the link's) for each frame.
 * @note Erases read and unread records alike; a download already made stays walkable.
 */
QZR_API int32_t QZR_CALL TQ_EmptyGeneralLogData(int32_t slot);

/** @} */

/**
 * @defgroup usb_log_files USB log files
 * Log files that a terminal writes to a USB disk, read without any connection. A loaded file is walked with
 * TQ_GetSuperLogData or TQ_GetGeneralLogData on the same slot number. A slot that is not connected (0, for one) uses
 * the library's one offline device, shared by every such call.
 * @{
 */

/**
 * @brief Reads a management log file that a terminal wrote to a USB disk, for walking with TQ_GetSuperLogData.
 *
 * @param[in] slot Slot number; one that is not connected (0, for one) uses the offline device.
 * @param[in] fileName Path of the management log file, shorter than 260 bytes. Must not be NULL.
 * @return One of these result codes:
 * @retval QZR_OK loaded; walk it with TQ_GetSuperLogData on the same slot number.
 * @retval QZR_E_ARGUMENT fileName NULL or 260 bytes or longer, the file does not open (missing, held by another
 *     program, not a regular file), it is empty, or it is larger than 64 MiB (67108864 bytes; terminals write a few
 *     MB).
 * @retval QZR_E_BAD_DATA the file could not be read whole.
 * @retval QZR_E_NO_MEMORY the file gave no record (not a management log file, or no record line), or memory ran short.
 * @par Blocking
 *     Reads the file; does not wait on a terminal.
 * @note Plain and scrambled files are both read; the file's first line tells which kind of log it is.
 * @note On a connected slot the file replaces that slot's download (the terminal's record format is kept); a file that
 *     gives nothing leaves another kind's download in place.
 */
QZR_API int32_t QZR_CALL TQ_USBLoadSuperLogDataFromFile(int32_t slot, const char* fileName);

/**
 * @brief Reads a attendance log file that a terminal wrote to a USB disk, for walking with TQ_GetGeneralLogData.
 *
 * @param[in] slot Slot number; one that is not connected (0, for one) uses the offline device.
 * @param[in] fileName Path of the attendance log file, shorter than 260 bytes. Must not be NULL.
 * @return One of these result codes:
 * @retval QZR_OK loaded; walk it with TQ_GetGeneralLogData on the same slot number.
 * @retval QZR_E_ARGUMENT fileName NULL or 260 bytes or longer, the file does not open (missing, held by another
 *     program, not a regular file), it is empty, or it is larger than 64 MiB (67108864 bytes; terminals write a few
 *     MB).
 * @retval QZR_E_BAD_DATA the file could not be read whole.
 * @retval QZR_E_NO_MEMORY the file gave no record (not a attendance log file, or no record line), or memory ran short.
 * @par Blocking
 *     Reads the file; does not wait on a terminal.
 * @note Plain and scrambled files are both read; the file's first line tells which kind of log it is.
 * @note On a connected slot the file replaces that slot's download (the terminal's record format is kept); a file that
 *     gives nothing leaves another kind's download in place.
 */
QZR_API int32_t QZR_CALL TQ_USBLoadGeneralLogDataFromFile(int32_t slot, const char* fileName);

/** @} */

/**
 * @defgroup enrollment Enrollment data and user list
 * Users' enrollment backups on the terminal: backup numbers 0 to 9 are 816-byte fingerprint template blocks, 10 and 11
 * are 32-bit values (password, card), 12 is a 17520-byte block. Also the user list, user-wide switches, and erasing.
 * @{
 */

/**
 * @brief Reads one enrollment backup of a user from the terminal.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] enrollNumber The user's enrollment number (the terminal judges it).
 * @param[in] backupNumber Backup number: 0 to 9 (816-byte template block), 10 or 11 (32-bit value), 12 (17520-byte
 *     block).
 * @param[out] enrollData Receives the block for backups 0 to 9 and 12; required for those, not used for 10 and 11.
 *     Written only once the block has passed its checks. May be NULL. Buffer: 816 bytes for backups 0 to 9, 17520 bytes
 *     for backup 12.
 * @param[out] enrollValue Receives the value for backups 10 and 11 (0 if the terminal's record is not valid for this
 *     user); required for those, not used otherwise. May be NULL.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_ARGUMENT backupNumber outside 0 to 12 (nothing is sent), or the output that the backup needs is NULL
 *     (checked after the read).
 * @retval QZR_E_BAD_DATA the block read is for another user or lacks its kind mark; nothing is written.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to 21 s (a fixed timeout, whatever the link's) for each frame.
 * @note The output pointer is checked only after the read, so a NULL output still costs a transfer.
 */
QZR_API int32_t QZR_CALL TQ_GetEnrollData(int32_t slot, int32_t enrollNumber, int32_t backupNumber, uint8_t* enrollData,
                                          int32_t* enrollValue);

/**
 * @brief Reads one enrollment backup as text: hex text for blocks, decimal text for values.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] enrollNumber The user's enrollment number (the terminal judges it).
 * @param[in] backupNumber Backup number: 0 to 9 (816-byte template block), 10 or 11 (32-bit value), 12 (17520-byte
 *     block).
 * @param[out] textOut Address of the host's pointer to its buffer. Receives hex text of 17520 bytes for backups 0 to 9
 *     and 12 (a template followed by zeros), or the decimal value for 10 and 11. Neither it nor the pointer it points
 *     to may be NULL. Buffer: 52560 bytes.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_E_ARGUMENT textOut or *textOut is NULL (checked before the slot), or backupNumber outside 0 to 12.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_BAD_DATA the block read is for another user or lacks its kind mark.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to 21 s (a fixed timeout, whatever the link's) for each frame.
 * @note Every block comes out as the text of all 17520 bytes, so the host buffer needs 52560 bytes whatever the backup;
 *     the buffer is written only on QZR_OK.
 */
QZR_API int32_t QZR_CALL TQ_GetEnrollDataWithString(int32_t slot, int32_t enrollNumber, int32_t backupNumber,
                                                    char** textOut);

/**
 * @brief Writes one enrollment backup of a user to the terminal.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] enrollNumber The user's enrollment number (the terminal judges it).
 * @param[in] backupNumber Backup number: 0 to 9 (816-byte template block), 10 or 11 (32-bit value), 12 (17520-byte
 *     block).
 * @param[in] enrollData The block for backups 0 to 9 and 12; required for those, not read for 10 and 11. Its user
 *     number and kind marks are set in a copy; the host's block is not changed. May be NULL. Buffer: 816 bytes for
 *     backups 0 to 9, 17520 bytes for backup 12.
 * @param[in] enrollValue The value for backups 10 and 11; ignored otherwise.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_ARGUMENT backupNumber outside 0 to 12, or enrollData NULL for a block (nothing is sent); or the
 *     terminal refused with error number 3.
 * @retval QZR_E_DEVICE_1 the terminal refused the write with error number 1 (user not enrolled).
 * @retval QZR_E_DEVICE_2 refused with error number 2 (record not there).
 * @retval QZR_E_DEVICE_6 refused with error number 6 (no room left).
 * @retval QZR_E_DEVICE_9 refused with error number 9.
 * @retval QZR_E_DEVICE refused with any other error number.
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to the link's answer timeout for each frame.
 * @note A refusal is reported by the terminal's error number, never as QZR_E_WRITE_REFUSED.
 * @note Call TQ_SaveEnrollData after a batch of writes where the terminal needs it.
 */
QZR_API int32_t QZR_CALL TQ_PutEnrollData(int32_t slot, int32_t enrollNumber, int32_t backupNumber,
                                          const uint8_t* enrollData, int32_t enrollValue);

/**
 * @brief Writes one enrollment backup given as text.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] enrollNumber The user's enrollment number (the terminal judges it).
 * @param[in] backupNumber Backup number: 0 to 9 (816-byte template block), 10 or 11 (32-bit value), 12 (17520-byte
 *     block).
 * @param[in] text Hex text of the block (pairs of hex digits; other characters are skipped; missing bytes are 0, bytes
 *     past 17520 ignored), or decimal text of the value for 10 and 11. Must not be NULL.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_ARGUMENT text NULL or backupNumber outside 0 to 12 (nothing is sent); or the terminal refused with
 *     error number 3.
 * @retval QZR_E_DEVICE_1 the terminal refused the write with error number 1 (user not enrolled).
 * @retval QZR_E_DEVICE_2 refused with error number 2 (record not there).
 * @retval QZR_E_DEVICE_6 refused with error number 6 (no room left).
 * @retval QZR_E_DEVICE_9 refused with error number 9.
 * @retval QZR_E_DEVICE refused with any other error number.
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to the link's answer timeout for each frame.
 * @note The text is parsed into 17520 bytes; a template takes its first 816.
 */
QZR_API int32_t QZR_CALL TQ_PutEnrollDataWithString(int32_t slot, int32_t enrollNumber, int32_t backupNumber,
                                                    const char* text);

/**
 * @brief Deletes one enrollment backup of a user on the terminal.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] enrollNumber The user's enrollment number (the terminal judges it).
 * @param[in] backupNumber Backup number: 0 to 9 (816-byte template block), 10 or 11 (32-bit value), 12 (17520-byte
 *     block).
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_ARGUMENT backupNumber outside 0 to 12; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to the link's answer timeout for each frame.
 */
QZR_API int32_t QZR_CALL TQ_DeleteEnrollData(int32_t slot, int32_t enrollNumber, int32_t backupNumber);

/**
 * @brief Has the terminal save its enrollment data.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to 300 s (a fixed timeout, whatever the link's) for each frame.
 * @note The terminal may stay busy for minutes; the call waits for it.
 */
QZR_API int32_t QZR_CALL TQ_SaveEnrollData(int32_t slot);

/**
 * @brief Enables or disables a user on the terminal.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] enrollNumber The user's enrollment number (the terminal judges it).
 * @param[in] enabled Non-zero enables the user, 0 disables.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to the link's answer timeout for each frame.
 */
QZR_API int32_t QZR_CALL TQ_EnableUser(int32_t slot, int32_t enrollNumber, int32_t enabled);

/**
 * @brief Sets a user's privilege.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] enrollNumber The user's enrollment number (the terminal judges it).
 * @param[in] privilege New privilege: 0 (user) or 1 (manager).
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_ARGUMENT privilege is not 0 or 1; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to the link's answer timeout for each frame.
 * @note Privileges above 1, which a terminal may report in TQ_GetAllUserID, cannot be set.
 */
QZR_API int32_t QZR_CALL TQ_ModifyPrivilege(int32_t slot, int32_t enrollNumber, int32_t privilege);

/**
 * @brief Downloads the user list into the slot's download buffer, for walking with TQ_GetAllUserID.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @return One of these result codes:
 * @retval QZR_OK downloaded; walk it with TQ_GetAllUserID.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_EMPTY the terminal has no users.
 * @retval QZR_E_NO_MEMORY no buffer for the list (memory short or an impossible count), or the list read failed
 *     (whatever the transport said).
 * @retval QZR_E_WRITE_REFUSED the terminal refused the user-count read.
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     Two exchanges (count, list), each waiting up to the link's answer timeout for each frame.
 * @note A new download restarts the walk; any later download on the slot ends it.
 */
QZR_API int32_t QZR_CALL TQ_ReadAllUserID(int32_t slot);

/**
 * @brief Hands out the next (user, backup) pair of the downloaded user list.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[out] enrollNumber Receives the user's enrollment number. May be NULL.
 * @param[out] backupNumber Receives the backup number (0 to 12) present for the user. May be NULL.
 * @param[out] privilege Receives the user's privilege (0 user, 1 manager; terminals may report more). May be NULL.
 * @param[out] enabled Receives 1 if the user is enabled, 0 if not. May be NULL.
 * @return One of these result codes:
 * @retval QZR_OK a pair was handed out.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_NO_MORE no pair is left, no list was downloaded, or another download took the buffer over; the list's
 *     buffer is released.
 * @par Blocking
 *     Does not block.
 * @note A user with several backups comes once per backup, in backup order.
 * @note enrollNumber, privilege and enabled may be written for a user whose last pair was already handed out, even when
 *     the call then returns QZR_E_NO_MORE.
 */
QZR_API int32_t QZR_CALL TQ_GetAllUserID(int32_t slot, int32_t* enrollNumber, int32_t* backupNumber, int32_t* privilege,
                                         int32_t* enabled);

/**
 * @brief Has the terminal erase all enrollment data (every user's backups).
 *
 * @param[in] slot Slot number that a connect export returned.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to 300 s (a fixed timeout, whatever the link's) for each frame.
 * @note Cannot be undone; the terminal may stay busy for minutes.
 */
QZR_API int32_t QZR_CALL TQ_EmptyEnrollData(int32_t slot);

/**
 * @brief Has the terminal clear its data: every user's backups, and also both logs and the log photos.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to 300 s (a fixed timeout, whatever the link's) for each frame.
 * @note Cannot be undone; the terminal may stay busy for minutes.
 */
QZR_API int32_t QZR_CALL TQ_ClearMorvekData(int32_t slot);

/** @} */

/**
 * @defgroup usb_enrollment USB enrollment file
 * The enrollment file that terminals read from and write to a USB disk (default name QZRUser.dat): read it into a table
 * and walk the entries, or build a table entry by entry and write it. No connection is needed; a slot that is not
 * connected uses the library's one offline device. The table lives in the slot's download buffer, so any other download
 * on that slot ends it.
 * @{
 */

/**
 * @brief Reads an enrollment file into the slot's table, for walking with TQ_USBGetOneEnrollData.
 *
 * @param[in] slot Slot number; one that is not connected (0, for one) uses the offline device.
 * @param[in] fileName Path of the enrollment file, 3 to 248 bytes. A name without '.' that is a directory or ends in
 *     the path separator gets "QZRUser.dat" inside it; one that names nothing gets ".dat" appended. Must not be NULL.
 * @return One of these result codes:
 * @retval QZR_OK read; the table holds at least one entry.
 * @retval QZR_E_ARGUMENT fileName NULL, too short or long, or the file does not open.
 * @retval QZR_E_BAD_DATA the user count is missing or 0, a user block fails its checks, or the file holds no entry (the
 *     table stays, and a walk ends at once).
 * @retval QZR_E_NO_MEMORY no room for the table.
 * @par Blocking
 *     Reads the file; does not wait on a terminal.
 * @note A table built with TQ_USBSetOneEnrollData on the same slot is dropped; the next set starts a new one.
 */
QZR_API int32_t QZR_CALL TQ_USBReadAllEnrollDataFromFile(int32_t slot, const char* fileName);

/**
 * @brief Tells how many enrollment entries the last TQ_USBReadAllEnrollDataFromFile found.
 *
 * @param[in] slot Slot number; one that is not connected (0, for one) uses the offline device.
 * @param[out] entryCount Receives the number of entries (backups) the last read found; 0 if none. Must not be NULL.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_E_ARGUMENT entryCount is NULL.
 * @par Blocking
 *     Does not block.
 */
QZR_API int32_t QZR_CALL TQ_USBReadAllEnrollDataCount(int32_t slot, int32_t* entryCount);

/**
 * @brief Hands out the next entry of the enrollment table read from a file.
 *
 * @param[in] slot Slot number; one that is not connected (0, for one) uses the offline device.
 * @param[out] enrollNumber Receives the entry's enrollment number. May be NULL.
 * @param[out] backupNumber Receives the entry's backup number, 0 to 12. May be NULL.
 * @param[out] enrollData Receives the block of a template (816 bytes) or backup 12 (17520 bytes); required when the
 *     entry is a block. May be NULL. Buffer: up to 17520 bytes.
 * @param[out] enrollValue Receives the value of backups 10 and 11; required when the entry is a value. May be NULL.
 * @param[out] userTextOut Receives the user's text (at most 8 characters) in the host's buffer. Neither it nor the
 *     pointer it points to may be NULL. Buffer: up to 25 bytes.
 * @return One of these result codes:
 * @retval QZR_OK an entry was handed out.
 * @retval QZR_E_ARGUMENT userTextOut or *userTextOut is NULL (checked first; nothing is handed out), the device has had
 *     no download of any kind yet, or the output that this entry needs is NULL (the entry still counts as handed out).
 * @retval QZR_E_NO_MORE no entry is left, no table was read, or another download took the buffer over; the table is
 *     released.
 * @par Blocking
 *     Does not block.
 * @note Entries come user by user in file order, each user's backups in order 0 to 12; a block that starts with another
 *     user's number is passed over.
 * @note A host that does not know the entry's kind in advance passes both enrollData (17520 bytes) and enrollValue.
 */
QZR_API int32_t QZR_CALL TQ_USBGetOneEnrollData(int32_t slot, int32_t* enrollNumber, int32_t* backupNumber,
                                                uint8_t* enrollData, int32_t* enrollValue, char** userTextOut);

/**
 * @brief Hands out the next entry of the enrollment table with its data as text.
 *
 * @param[in] slot Slot number; one that is not connected (0, for one) uses the offline device.
 * @param[out] enrollNumber Receives the entry's enrollment number. May be NULL.
 * @param[out] backupNumber Receives the entry's backup number, 0 to 12. Must not be NULL.
 * @param[out] textOut Receives the entry's data: hex text of 816 bytes for a template (2448 bytes with the NUL) or of
 *     17520 bytes for backup 12, or decimal text for 10 and 11. Neither it nor the pointer it points to may be NULL.
 *     Buffer: up to 52560 bytes.
 * @param[out] userTextOut Receives the user's text (at most 8 characters) in the host's buffer. Neither it nor the
 *     pointer it points to may be NULL. Buffer: up to 25 bytes.
 * @return One of these result codes:
 * @retval QZR_OK an entry was handed out.
 * @retval QZR_E_ARGUMENT textOut, *textOut, userTextOut, *userTextOut or backupNumber is NULL (checked first; nothing
 *     is handed out), or the device has had no download of any kind yet.
 * @retval QZR_E_NO_MORE no entry is left, no table was read, or another download took the buffer over; the table is
 *     released.
 * @par Blocking
 *     Does not block.
 */
QZR_API int32_t QZR_CALL TQ_USBGetOneEnrollDataWithString(int32_t slot, int32_t* enrollNumber, int32_t* backupNumber,
                                                          char** textOut, char** userTextOut);

/**
 * @brief Puts one backup of a user into the table to be written as an enrollment file.
 *
 * @param[in] slot Slot number; one that is not connected (0, for one) uses the offline device.
 * @param[in] enrollNumber The user's enrollment number, 1 or more.
 * @param[in] backupNumber Backup number: 0 to 9 (816-byte template block), 10 or 11 (32-bit value), 12 (17520-byte
 *     block).
 * @param[in] enrollData The block for backups 0 to 9 and 12; required for those. Stored as present only if it starts
 *     with a non-zero user number and has its kind mark. May be NULL. Buffer: 816 bytes for backups 0 to 9, 17520 bytes
 *     for backup 12.
 * @param[in] enrollValue The value for backups 10 and 11; ignored otherwise.
 * @param[in] userText The user's text, at most 6 bytes; required when the user is new to the table, ignored for a user
 *     already in it. May be NULL.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_E_ARGUMENT backupNumber outside 0 to 12, enrollNumber below 1, userText NULL or longer than 6 bytes for a
 *     new user, or enrollData NULL for a block.
 * @retval QZR_E_NO_MORE the table already holds 10000 users.
 * @retval QZR_E_NO_MEMORY no room for the table.
 * @par Blocking
 *     Does not block.
 * @note The first set on a slot (or the first after a write, a read or another download) starts a new, empty table.
 * @note Setting a backup again replaces it.
 */
QZR_API int32_t QZR_CALL TQ_USBSetOneEnrollData(int32_t slot, int32_t enrollNumber, int32_t backupNumber,
                                                const uint8_t* enrollData, int32_t enrollValue, const char* userText);

/**
 * @brief Puts one backup given as text into the table to be written.
 *
 * @param[in] slot Slot number; one that is not connected (0, for one) uses the offline device.
 * @param[in] enrollNumber The user's enrollment number, 1 or more.
 * @param[in] backupNumber Backup number: 0 to 9 (816-byte template block), 10 or 11 (32-bit value), 12 (17520-byte
 *     block).
 * @param[in] text Hex text of the block (missing bytes are 0), or decimal text of the value for 10 and 11. Must not be
 *     NULL.
 * @param[in] userText The user's text, at most 6 bytes; required when the user is new to the table, ignored for a user
 *     already in it. May be NULL.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_E_ARGUMENT text NULL, backupNumber outside 0 to 12, enrollNumber below 1, or userText NULL or too long
 *     for a new user.
 * @retval QZR_E_NO_MORE the table already holds 10000 users.
 * @retval QZR_E_NO_MEMORY no room for the table.
 * @par Blocking
 *     Does not block.
 */
QZR_API int32_t QZR_CALL TQ_USBSetOneEnrollDataWithString(int32_t slot, int32_t enrollNumber, int32_t backupNumber,
                                                          const char* text, const char* userText);

/**
 * @brief Writes the table built with TQ_USBSetOneEnrollData as an enrollment file.
 *
 * @param[in] slot Slot number; one that is not connected (0, for one) uses the offline device.
 * @param[in] fileName Path of the enrollment file, 3 to 248 bytes. A name without '.' that is a directory or ends in
 *     the path separator gets "QZRUser.dat" inside it; one that names nothing gets ".dat" appended. Must not be NULL.
 * @return One of these result codes:
 * @retval QZR_OK written; the table is released.
 * @retval QZR_E_EMPTY no table was built, it holds no user, or another download took it over.
 * @retval QZR_E_ARGUMENT fileName NULL, too short or long, or the file could not be written whole (the old file and the
 *     table are kept).
 * @par Blocking
 *     Writes the file (up to 260 MB for 10000 users); does not wait on a terminal.
 * @note The file is written beside the target under a temporary name and then put in its place, so a failed write
 *     leaves any old file as it was.
 */
QZR_API int32_t QZR_CALL TQ_USBWriteAllEnrollDataToFile(int32_t slot, const char* fileName);

/** @} */

/**
 * @defgroup bell Bell schedule
 * The terminal's bell table (72 bytes) and setting 40, which travels with it.
 * @{
 */

/**
 * @brief Reads the bell table and, if asked, setting 40.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[out] bellSetting Receives setting 40; NULL skips the setting read. May be NULL.
 * @param[out] buffer Receives the 72-byte bell table. May be NULL. Buffer: 72 bytes.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One or two exchanges (setting 40 when bellSetting is not NULL, then the table), each waiting up to the link's
 *     answer timeout for each frame.
 * @note Needs no access-control functions. With buffer NULL the table is still read, and thrown away.
 */
QZR_API int32_t QZR_CALL TQ_GetBellTime(int32_t slot, int32_t* bellSetting, uint8_t* buffer);

/**
 * @brief Writes setting 40 and the bell table.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] bellSetting New value of setting 40.
 * @param[in] buffer The 72-byte bell table. Must not be NULL. Buffer: 72 bytes.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_ARGUMENT buffer is NULL; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     Two exchanges (setting, then table), each waiting up to the link's answer timeout for each frame.
 * @note If the setting write fails, the table is not sent.
 */
QZR_API int32_t QZR_CALL TQ_SetBellTime(int32_t slot, int32_t bellSetting, const uint8_t* buffer);

/**
 * @brief Writes setting 40 and the bell table given as hex text.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] bellSetting New value of setting 40.
 * @param[in] text Hex text of the bell table; missing bytes are 0, bytes past 72 ignored. Must not be NULL.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_ARGUMENT text is NULL; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     Two exchanges (setting, then table), each waiting up to the link's answer timeout for each frame.
 */
QZR_API int32_t QZR_CALL TQ_SetBellTimeWithString(int32_t slot, int32_t bellSetting, const char* text);

/**
 * @brief Reads the bell table as hex text and, if asked, setting 40.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[out] bellSetting Receives setting 40; NULL skips the setting read. May be NULL.
 * @param[out] textOut Address of the host's pointer to its buffer. Receives the hex text of the 72-byte table. Neither
 *     it nor the pointer it points to may be NULL. Buffer: 216 bytes.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_E_ARGUMENT textOut or *textOut is NULL (checked before the slot).
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One or two exchanges, each waiting up to the link's answer timeout for each frame.
 */
QZR_API int32_t QZR_CALL TQ_GetBellTimeWithString(int32_t slot, int32_t* bellSetting, char** textOut);

/** @} */

/**
 * @defgroup door Door and managers
 * Door state and the managers' rights. The door calls need a terminal with access-control functions.
 * @{
 */

/**
 * @brief Reads the door state.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[out] doorStatus Receives the door state (1 to 3) on success. May be NULL.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot, or the terminal has no access-control functions; nothing is
 *     sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to the link's answer timeout for each frame.
 */
QZR_API int32_t QZR_CALL TQ_GetDoorStatus(int32_t slot, int32_t* doorStatus);

/**
 * @brief Sets the door state.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] doorStatus New door state, 1 to 3.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot, or the terminal has no access-control functions; nothing is
 *     sent.
 * @retval QZR_E_ARGUMENT doorStatus outside 1 to 3; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to the link's answer timeout for each frame.
 */
QZR_API int32_t QZR_CALL TQ_SetDoorStatus(int32_t slot, int32_t doorStatus);

/**
 * @brief Takes the manager rights of every user away.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to 15 s (a fixed timeout, whatever the link's) for each frame.
 * @note Needs no access-control functions. Users keep their enrollments; give rights back with TQ_ModifyPrivilege.
 */
QZR_API int32_t QZR_CALL TQ_BenumbAllManager(int32_t slot);

/** @} */

/**
 * @defgroup pass_times Pass times
 * Access-control pass-time records (28 bytes each), users' groups and pass times, and groups' pass times. Every call
 * here needs a terminal with access-control functions and answers QZR_NOT_CONNECTED from one without, sending nothing.
 * @{
 */

/**
 * @brief Reads one pass-time record.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] passTimeIndex Pass-time record number, up to 50; the terminal judges lower values (negative ones
 *     included).
 * @param[out] buffer Receives the 28-byte pass-time record. Must not be NULL. Buffer: 28 bytes.
 * @param[in] bufferSize Size of the host's buffer in bytes; must be at least 28 (a negative size counts as large).
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot, or the terminal has no access-control functions; nothing is
 *     sent.
 * @retval QZR_E_ARGUMENT buffer NULL, passTimeIndex above 50 or bufferSize below 28; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to the link's answer timeout for each frame.
 * @note The record is read straight into buffer, so a failed read may leave part of it written.
 */
QZR_API int32_t QZR_CALL TQ_GetPassTime(int32_t slot, int32_t passTimeIndex, uint8_t* buffer, int32_t bufferSize);

/**
 * @brief Writes one pass-time record.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] passTimeIndex Pass-time record number, up to 50; the terminal judges lower values (negative ones
 *     included).
 * @param[in] buffer The 28-byte pass-time record. Must not be NULL. Buffer: 28 bytes.
 * @param[in] bufferSize Size of the host's buffer in bytes; must be at least 28 (a negative size counts as large).
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot, or the terminal has no access-control functions; nothing is
 *     sent.
 * @retval QZR_E_ARGUMENT buffer NULL, passTimeIndex above 50 or bufferSize below 28; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to the link's answer timeout for each frame.
 */
QZR_API int32_t QZR_CALL TQ_SetPassTime(int32_t slot, int32_t passTimeIndex, const uint8_t* buffer, int32_t bufferSize);

/**
 * @brief Writes one pass-time record given as hex text.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] passTimeIndex Pass-time record number, up to 50; the terminal judges lower values (negative ones
 *     included).
 * @param[in] text Hex text of the record; it must supply all 28 bytes (bytes past 28 are ignored). Must not be NULL.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot, or the terminal has no access-control functions; nothing is
 *     sent.
 * @retval QZR_E_ARGUMENT text NULL, passTimeIndex above 50, or the text gives fewer than 28 bytes; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to the link's answer timeout for each frame.
 */
QZR_API int32_t QZR_CALL TQ_SetPassTimeWithString(int32_t slot, int32_t passTimeIndex, const char* text);

/**
 * @brief Reads one pass-time record as hex text.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] passTimeIndex Pass-time record number, up to 50; the terminal judges lower values (negative ones
 *     included).
 * @param[out] textOut Address of the host's pointer to its buffer. Receives the hex text of the 28-byte record. Neither
 *     it nor the pointer it points to may be NULL. Buffer: 84 bytes.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_E_ARGUMENT textOut or *textOut is NULL (checked before the slot), or passTimeIndex above 50.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot, or the terminal has no access-control functions; nothing is
 *     sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to the link's answer timeout for each frame.
 */
QZR_API int32_t QZR_CALL TQ_GetPassTimeWithString(int32_t slot, int32_t passTimeIndex, char** textOut);

/**
 * @brief Reads a user's group and three pass-time bytes.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] enrollNumber The user's enrollment number (the terminal judges it).
 * @param[out] group Receives the user's group. Must not be NULL.
 * @param[out] passTimes Receives the user's three pass-time bytes. Must not be NULL. Buffer: 3 bytes.
 * @param[in] bufferSize Size of the host's buffer in bytes; must be at least 3 (a negative size counts as large).
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot, or the terminal has no access-control functions; nothing is
 *     sent.
 * @retval QZR_E_ARGUMENT group or passTimes NULL, or bufferSize below 3; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to the link's answer timeout for each frame.
 */
QZR_API int32_t QZR_CALL TQ_GetUserPassTime(int32_t slot, int32_t enrollNumber, int32_t* group, uint8_t* passTimes,
                                            int32_t bufferSize);

/**
 * @brief Writes a user's group and three pass-time bytes.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] enrollNumber The user's enrollment number (the terminal judges it).
 * @param[in] group The user's group, 1 to 5.
 * @param[in] passTimes The user's three pass-time bytes. Must not be NULL. Buffer: 3 bytes.
 * @param[in] bufferSize Size of the host's buffer in bytes; must be at least 3 (a negative size counts as large).
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot, or the terminal has no access-control functions; nothing is
 *     sent.
 * @retval QZR_E_ARGUMENT passTimes NULL, group outside 1 to 5, or bufferSize below 3; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to the link's answer timeout for each frame.
 */
QZR_API int32_t QZR_CALL TQ_SetUserPassTime(int32_t slot, int32_t enrollNumber, int32_t group, const uint8_t* passTimes,
                                            int32_t bufferSize);

/**
 * @brief Writes a user's group and pass times given as hex text.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] enrollNumber The user's enrollment number (the terminal judges it).
 * @param[in] group The user's group, 1 to 5.
 * @param[in] text Hex text of the three pass-time bytes; it must supply all three. Must not be NULL.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot, or the terminal has no access-control functions; nothing is
 *     sent.
 * @retval QZR_E_ARGUMENT text NULL, group outside 1 to 5, or the text gives fewer than 3 bytes; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to the link's answer timeout for each frame.
 */
QZR_API int32_t QZR_CALL TQ_SetUserPassTimeWithString(int32_t slot, int32_t enrollNumber, int32_t group,
                                                      const char* text);

/**
 * @brief Reads a user's group, and pass times as hex text.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] enrollNumber The user's enrollment number (the terminal judges it).
 * @param[out] group Receives the user's group. Must not be NULL.
 * @param[out] textOut Address of the host's pointer to its buffer. Receives the hex text of the three pass-time bytes.
 *     Neither it nor the pointer it points to may be NULL. Buffer: 9 bytes.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_E_ARGUMENT textOut or *textOut is NULL (checked before the slot), or group is NULL.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot, or the terminal has no access-control functions; nothing is
 *     sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to the link's answer timeout for each frame.
 */
QZR_API int32_t QZR_CALL TQ_GetUserPassTimeWithString(int32_t slot, int32_t enrollNumber, int32_t* group,
                                                      char** textOut);

/**
 * @brief Reads a group's three pass-time bytes.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] groupIndex Group number, 1 to 5.
 * @param[out] passTimes Receives the group's three pass-time bytes. Must not be NULL. Buffer: 3 bytes.
 * @param[in] bufferSize Size of the host's buffer in bytes; must be at least 3 (a negative size counts as large).
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot, or the terminal has no access-control functions; nothing is
 *     sent.
 * @retval QZR_E_ARGUMENT passTimes NULL, groupIndex outside 1 to 5, or bufferSize below 3; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to the link's answer timeout for each frame.
 * @note The bytes are read straight into passTimes, so a failed read may leave part of them written.
 */
QZR_API int32_t QZR_CALL TQ_GetGroupPassTime(int32_t slot, int32_t groupIndex, uint8_t* passTimes, int32_t bufferSize);

/**
 * @brief Writes a group's three pass-time bytes.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] groupIndex Group number, 1 to 5.
 * @param[in] passTimes The group's three pass-time bytes. Must not be NULL. Buffer: 3 bytes.
 * @param[in] bufferSize Size of the host's buffer in bytes; must be at least 3 (a negative size counts as large).
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot, or the terminal has no access-control functions; nothing is
 *     sent.
 * @retval QZR_E_ARGUMENT passTimes NULL, groupIndex outside 1 to 5, or bufferSize below 3; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to the link's answer timeout for each frame.
 */
QZR_API int32_t QZR_CALL TQ_SetGroupPassTime(int32_t slot, int32_t groupIndex, const uint8_t* passTimes,
                                             int32_t bufferSize);

/**
 * @brief Writes a group's pass times given as hex text.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] groupIndex Group number, 1 to 5.
 * @param[in] text Hex text of the three pass-time bytes; it must supply all three. Must not be NULL.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot, or the terminal has no access-control functions; nothing is
 *     sent.
 * @retval QZR_E_ARGUMENT text NULL, groupIndex outside 1 to 5, or the text gives fewer than 3 bytes; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to the link's answer timeout for each frame.
 */
QZR_API int32_t QZR_CALL TQ_SetGroupPassTimeWithString(int32_t slot, int32_t groupIndex, const char* text);

/**
 * @brief Reads a group's pass times as hex text.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] groupIndex Group number, 1 to 5.
 * @param[out] textOut Address of the host's pointer to its buffer. Receives the hex text of the three pass-time bytes.
 *     Neither it nor the pointer it points to may be NULL. Buffer: 9 bytes.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_E_ARGUMENT textOut or *textOut is NULL (checked before the slot), or groupIndex outside 1 to 5.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot, or the terminal has no access-control functions; nothing is
 *     sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to the link's answer timeout for each frame.
 */
QZR_API int32_t QZR_CALL TQ_GetGroupPassTimeWithString(int32_t slot, int32_t groupIndex, char** textOut);

/** @} */

/**
 * @defgroup group_match Group matching
 * The access-control group-match table: ten 16-bit group combinations (20 bytes). Values the terminals do not
 * understand are cleared to 0 on the way in and out. Needs a terminal with access-control functions.
 * @{
 */

/**
 * @brief Reads the group-match table.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[out] buffer Receives the 20-byte table, values the terminals do not understand cleared to 0. Must not be NULL.
 *     Buffer: 20 bytes.
 * @param[in] bufferSize Size of the host's buffer in bytes; must be at least 20 (a negative size counts as large).
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot, or the terminal has no access-control functions; nothing is
 *     sent.
 * @retval QZR_E_ARGUMENT buffer NULL or bufferSize below 20; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to the link's answer timeout for each frame.
 */
QZR_API int32_t QZR_CALL TQ_GetGroupMatch(int32_t slot, uint8_t* buffer, int32_t bufferSize);

/**
 * @brief Writes the group-match table.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] buffer The 20-byte table: ten 16-bit little-endian combinations such as 1, 12, 123 or 1235; any other
 *     value goes out as 0. Must not be NULL. Buffer: 20 bytes.
 * @param[in] bufferSize Size of the host's buffer in bytes; must be at least 20 (a negative size counts as large).
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot, or the terminal has no access-control functions; nothing is
 *     sent.
 * @retval QZR_E_ARGUMENT buffer NULL or bufferSize below 20; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to the link's answer timeout for each frame.
 * @note The combinations kept are 1, 2, 3, 12, 13, 15, 23, 25, 35, 123, 125, 135, 235 and 1235.
 */
QZR_API int32_t QZR_CALL TQ_SetGroupMatch(int32_t slot, const uint8_t* buffer, int32_t bufferSize);

/**
 * @brief Writes the group-match table given as hex text.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] text Hex text of the 20-byte table; it must supply all 20 bytes. Must not be NULL.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot, or the terminal has no access-control functions; nothing is
 *     sent.
 * @retval QZR_E_ARGUMENT text NULL, or the text gives fewer than 20 bytes; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to the link's answer timeout for each frame.
 */
QZR_API int32_t QZR_CALL TQ_SetGroupMatchWithString(int32_t slot, const char* text);

/**
 * @brief Reads the group-match table as hex text.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[out] textOut Address of the host's pointer to its buffer. Receives the hex text of the 20-byte table. Neither
 *     it nor the pointer it points to may be NULL. Buffer: 60 bytes.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_E_ARGUMENT textOut or *textOut is NULL (checked before the slot).
 * @retval QZR_NOT_CONNECTED slot is not a connected slot, or the terminal has no access-control functions; nothing is
 *     sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to the link's answer timeout for each frame.
 */
QZR_API int32_t QZR_CALL TQ_GetGroupMatchWithString(int32_t slot, char** textOut);

/** @} */

/**
 * @defgroup user_info User information
 * The per-user information record: an option (0 or 1), a flag, a date and three short texts.
 * @{
 */

/**
 * @brief Writes a user's information record, replacing the one on the terminal.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] enrollNumber The user's enrollment number; 0 is refused.
 * @param[in] option Option, 0 or 1.
 * @param[in] flag Flag: non-zero or 0.
 * @param[in] date Date as an OLE Automation date (the time of day is dropped); a date in 1900 or earlier, or one that
 *     is no date at all, is stored as no date (0.0 when read back).
 * @param[in] text1 First text, at most 15 characters kept; NULL or empty for none. May be NULL.
 * @param[in] text2 Second text, at most 17 characters kept; NULL or empty for none. May be NULL.
 * @param[in] text3 Third text, at most 15 characters kept; NULL or empty for none. May be NULL.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_ARGUMENT option is not 0 or 1, or enrollNumber is 0; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to the link's answer timeout for each frame.
 * @note Longer texts are cut to their field without an error.
 */
QZR_API int32_t QZR_CALL TQ_SetOneUserInfo(int32_t slot, int32_t enrollNumber, int32_t option, int32_t flag,
                                           double date, const char* text1, const char* text2, const char* text3);

/**
 * @brief Reads a user's information record.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] enrollNumber The user's enrollment number; 0 is refused.
 * @param[out] option Receives the option, 0 or 1. Must not be NULL.
 * @param[out] flag Receives the flag, 1 or 0. Must not be NULL.
 * @param[out] date Receives the date as an OLE Automation date, 0.0 if the record holds none. Must not be NULL.
 * @param[out] text1Out Address of the host's pointer to its buffer. Receives text 1, up to its first NUL character (it
 *     may run on past its own field into the next ones, never past the record). Neither it nor the pointer it points to
 *     may be NULL. Buffer: up to 205 bytes.
 * @param[out] text2Out Address of the host's pointer to its buffer. Receives text 2, up to its first NUL character (it
 *     may run on past its own field into the next ones, never past the record). Neither it nor the pointer it points to
 *     may be NULL. Buffer: up to 52 bytes.
 * @param[out] text3Out Address of the host's pointer to its buffer. Receives text 3, up to its first NUL character (it
 *     may run on past its own field into the next ones, never past the record). Neither it nor the pointer it points to
 *     may be NULL. Buffer: up to 157 bytes.
 * @param[in] reserved Not used: pass the address of any variable; nothing is written to it. Must not be NULL.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_E_ARGUMENT any pointer (reserved included) or any *textNOut is NULL (checked before the slot),
 *     enrollNumber is 0, or the record's option is above 1.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_BAD_DATA the record read is for another user or lacks its marker.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to the link's answer timeout for each frame.
 * @note Nothing is written to the host's variables or buffers unless the call returns QZR_OK.
 * @note The buffer sizes given hold the longest text on UTF-8 (3 bytes per character); with a Windows code page 2 bytes
 *     per character suffice.
 */
QZR_API int32_t QZR_CALL TQ_GetOneUserInfo(int32_t slot, int32_t enrollNumber, int32_t* option, int32_t* flag,
                                           double* date, char** text1Out, char** text2Out, char** text3Out,
                                           void* reserved);

/**
 * @brief Deletes a user's information record.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] enrollNumber The user's enrollment number; 0 is refused.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_ARGUMENT enrollNumber is 0; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to 15 s (a fixed timeout, whatever the link's) for each frame.
 */
QZR_API int32_t QZR_CALL TQ_DeleteOneUserInfo(int32_t slot, int32_t enrollNumber);

/** @} */

/**
 * @defgroup photos Photos
 * Users' photos (up to 15008 bytes each) and the photo taken at a log entry.
 * @{
 */

/**
 * @brief Reads a user's photo.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] enrollNumber The user's enrollment number.
 * @param[out] buffer Receives the photo bytes. Must not be NULL. Buffer: up to 15008 bytes.
 * @param[out] length Receives the photo's length in bytes, 0 to 15008. May be NULL.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_ARGUMENT buffer is NULL (checked after the read).
 * @retval QZR_E_BAD_DATA the photo record is for another user, or its length is above 15008.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to 21 s (a fixed timeout, whatever the link's) for each frame.
 * @note The buffer is checked only after the read, so a NULL buffer still costs a transfer.
 */
QZR_API int32_t QZR_CALL TQ_GetPhotoData(int32_t slot, int32_t enrollNumber, uint8_t* buffer, int32_t* length);

/**
 * @brief Reads a user's photo as hex text.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] enrollNumber The user's enrollment number.
 * @param[out] textOut Address of the host's pointer to its buffer. Receives the photo as hex text, 3 bytes per photo
 *     byte; an empty photo gives an empty text. Neither it nor the pointer it points to may be NULL. Buffer: up to
 *     45024 bytes.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_E_ARGUMENT textOut or *textOut is NULL (checked before the slot).
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_BAD_DATA the photo record is for another user, or its length is above 15008.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to 21 s (a fixed timeout, whatever the link's) for each frame.
 */
QZR_API int32_t QZR_CALL TQ_GetPhotoDataWithString(int32_t slot, int32_t enrollNumber, char** textOut);

/**
 * @brief Writes a user's photo.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] enrollNumber The user's enrollment number.
 * @param[in] buffer The photo bytes; may be NULL only when length is 0. May be NULL. Buffer: length bytes.
 * @param[in] length Length of the photo in bytes, 0 to 15008.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_ARGUMENT length outside 0 to 15008, or buffer NULL with a length (nothing is sent); or the terminal
 *     refused with error number 3.
 * @retval QZR_E_DEVICE_1 the terminal refused the photo with error number 1 (user not enrolled).
 * @retval QZR_E_DEVICE_2 refused with error number 2 (record not there).
 * @retval QZR_E_DEVICE_6 refused with error number 6 (no room left).
 * @retval QZR_E_DEVICE_9 refused with error number 9.
 * @retval QZR_E_DEVICE refused with any other error number.
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to the link's answer timeout for each frame.
 * @note A refusal is reported by the terminal's error number, never as QZR_E_WRITE_REFUSED.
 */
QZR_API int32_t QZR_CALL TQ_SetPhotoData(int32_t slot, int32_t enrollNumber, const uint8_t* buffer, int32_t length);

/**
 * @brief Writes a user's photo given as hex text.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] enrollNumber The user's enrollment number.
 * @param[in] text Hex text of the photo, at most 15008 bytes' worth; the bytes it gives are the photo. Must not be
 *     NULL.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_E_ARGUMENT text is NULL (checked before the slot), or it gives more than 15008 bytes (nothing is sent);
 *     or the terminal refused with error number 3.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_DEVICE_1 the terminal refused the photo with error number 1 (user not enrolled).
 * @retval QZR_E_DEVICE_2 refused with error number 2 (record not there).
 * @retval QZR_E_DEVICE_6 refused with error number 6 (no room left).
 * @retval QZR_E_DEVICE_9 refused with error number 9.
 * @retval QZR_E_DEVICE refused with any other error number.
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to the link's answer timeout for each frame.
 */
QZR_API int32_t QZR_CALL TQ_SetPhotoDataWithString(int32_t slot, int32_t enrollNumber, const char* text);

/**
 * @brief Deletes a user's photo.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] enrollNumber The user's enrollment number; 0 is refused.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_ARGUMENT enrollNumber is 0; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to 15 s (a fixed timeout, whatever the link's) for each frame.
 */
QZR_API int32_t QZR_CALL TQ_DeletePhoto(int32_t slot, int32_t enrollNumber);

/**
 * @brief Reads the photo taken at a log entry, named by its user and time.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] enrollNumber The user of the log entry.
 * @param[in] year Year of the log entry (whole year, 0 to 4095).
 * @param[in] month Month, 1 to 12.
 * @param[in] day Day of the month, 1 to 31.
 * @param[in] hour Hour, 0 to 23.
 * @param[in] minute Minute, 0 to 59.
 * @param[in] second Second, 0 to 59.
 * @param[out] buffer Receives the photo bytes. Must not be NULL. Buffer: up to 15008 bytes.
 * @param[out] length Receives the photo's length in bytes, 0 to 15008. May be NULL.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_ARGUMENT buffer is NULL (checked after the read).
 * @retval QZR_E_BAD_DATA the photo record is for another user, or its length is above 15008.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to 21 s (a fixed timeout, whatever the link's) for each frame.
 * @note The time fields are not checked; each keeps only the low bits its field holds. The buffer is checked only after
 *     the read.
 */
QZR_API int32_t QZR_CALL TQ_GetPhotoDataforLog(int32_t slot, int32_t enrollNumber, int32_t year, int32_t month,
                                               int32_t day, int32_t hour, int32_t minute, int32_t second,
                                               uint8_t* buffer, int32_t* length);

/**
 * @brief Reads the photo taken at a log entry as hex text.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] enrollNumber The user of the log entry.
 * @param[in] year Year of the log entry (whole year, 0 to 4095).
 * @param[in] month Month, 1 to 12.
 * @param[in] day Day of the month, 1 to 31.
 * @param[in] hour Hour, 0 to 23.
 * @param[in] minute Minute, 0 to 59.
 * @param[in] second Second, 0 to 59.
 * @param[out] textOut Address of the host's pointer to its buffer. Receives the photo as hex text. Neither it nor the
 *     pointer it points to may be NULL. Buffer: up to 45024 bytes.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_E_ARGUMENT textOut or *textOut is NULL (checked before the slot).
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_BAD_DATA the photo record is for another user, or its length is above 15008.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to 21 s (a fixed timeout, whatever the link's) for each frame.
 */
QZR_API int32_t QZR_CALL TQ_GetPhotoDataforLogWithString(int32_t slot, int32_t enrollNumber, int32_t year,
                                                         int32_t month, int32_t day, int32_t hour, int32_t minute,
                                                         int32_t second, char** textOut);

/** @} */

/**
 * @defgroup recorded_files Recorded files, record time and product data
 * Files recorded on the terminal (listed by name, fetched by the minute they start in 51200-byte blocks), the 32-byte
 * record-time block, and the terminal's product data texts.
 * @{
 */

/**
 * @brief Reads the list of files recorded on the terminal.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[out] textBuffer Receives the list as text, at most 5000 bytes and the NUL; always written, an empty text when
 *     the call fails. Must not be NULL. Buffer: 5001 bytes.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_E_ARGUMENT textBuffer is NULL.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the list read failed, whatever the transport said.
 * @retval QZR_E_NO_MEMORY no memory for the list.
 * @par Blocking
 *     One exchange with the terminal: waits up to the link's answer timeout for each frame.
 * @note The list takes over the slot's download buffer: a user-list, log or USB-table walk on the slot ends.
 * @note A list that does not fit in 5000 bytes once converted to the host's text is cut at a character.
 */
QZR_API int32_t QZR_CALL TQ_GetAllRecFileName(int32_t slot, char* textBuffer);

/**
 * @brief Reads the size of the recorded file that starts at the given minute.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] year Year the file starts (whole year).
 * @param[in] month Month, 1 to 12.
 * @param[in] day Day, 1 to 31.
 * @param[in] hour Hour, 0 to 23.
 * @param[in] minute Minute, 0 to 59.
 * @param[out] fileSize Receives the file's size in bytes. Must not be NULL.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_ARGUMENT fileSize is NULL (checked after the read).
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to 21 s (a fixed timeout, whatever the link's) for each frame.
 */
QZR_API int32_t QZR_CALL TQ_GetRecFileSize(int32_t slot, int32_t year, int32_t month, int32_t day, int32_t hour,
                                           int32_t minute, int32_t* fileSize);

/**
 * @brief Reads one 51200-byte block of the recorded file that starts at the given minute.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] requestParam Which block of the file to fetch, as the terminal numbers them.
 * @param[in] year Year the file starts (whole year).
 * @param[in] month Month, 1 to 12.
 * @param[in] day Day, 1 to 31.
 * @param[in] hour Hour, 0 to 23.
 * @param[in] minute Minute, 0 to 59.
 * @param[out] fileData Receives one 51200-byte block. Must not be NULL. Buffer: 51200 bytes.
 * @param[out] dataSize Receives 51200, the size of the block. May be NULL.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_ARGUMENT fileData is NULL (checked after the read).
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to 21 s (a fixed timeout, whatever the link's) for each frame.
 * @note The terminal always sends whole blocks; the last block of a file is padded. Use TQ_GetRecFileSize to know where
 *     the file ends.
 */
QZR_API int32_t QZR_CALL TQ_GetRecFileData(int32_t slot, int32_t requestParam, int32_t year, int32_t month, int32_t day,
                                           int32_t hour, int32_t minute, uint8_t* fileData, int32_t* dataSize);

/**
 * @brief Reads the 32-byte record-time block.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[out] recordTime Receives the 32-byte record-time block; NULL reads it and throws it away. May be NULL. Buffer:
 *     32 bytes.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to the link's answer timeout for each frame.
 */
QZR_API int32_t QZR_CALL TQ_GetRecordTime(int32_t slot, uint8_t* recordTime);

/**
 * @brief Writes the 32-byte record-time block.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] recordTime The 32-byte record-time block. Must not be NULL. Buffer: 32 bytes.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_ARGUMENT recordTime is NULL; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to the link's answer timeout for each frame.
 */
QZR_API int32_t QZR_CALL TQ_SetRecordTime(int32_t slot, const uint8_t* recordTime);

/**
 * @brief Reads the record-time block as hex text.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[out] textOut Address of the host's pointer to its buffer. Receives the hex text of the 32-byte block. Neither
 *     it nor the pointer it points to may be NULL. Buffer: 96 bytes.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_E_ARGUMENT textOut or *textOut is NULL (checked before the slot).
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to the link's answer timeout for each frame.
 */
QZR_API int32_t QZR_CALL TQ_GetRecordTimeWithString(int32_t slot, char** textOut);

/**
 * @brief Writes the record-time block given as hex text.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] text Hex text of the block; missing bytes are 0, bytes past 32 ignored. Must not be NULL.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_ARGUMENT text is NULL; nothing is sent.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     One exchange with the terminal: waits up to the link's answer timeout for each frame.
 */
QZR_API int32_t QZR_CALL TQ_SetRecordTimeWithString(int32_t slot, const char* text);

/**
 * @brief Reads one item of the terminal's product data.
 *
 * @param[in] slot Slot number that a connect export returned.
 * @param[in] productItem Item number, 1 to 8; item 2 is a number given as decimal text (empty for 0), the others are
 *     texts.
 * @param[out] textBuffer Receives the item's text, trimmed, at most 255 characters and the NUL; written only on QZR_OK.
 *     Must not be NULL. Buffer: 256 bytes.
 * @return One of these result codes:
 * @retval QZR_OK done.
 * @retval QZR_E_ARGUMENT textBuffer is NULL (checked before the slot), or productItem outside 1 to 8 (checked after the
 *     block is read).
 * @retval QZR_NOT_CONNECTED slot is not a connected slot; nothing is sent.
 * @retval QZR_E_BAD_DATA the product data block failed its tag or checksum check.
 * @retval QZR_E_WRITE_REFUSED the terminal refused the request (its error number is left in the reply).
 * @retval QZR_E_TIMEOUT the terminal did not answer within the timeout.
 * @retval QZR_E_LINK_LOST the link dropped during the call (or earlier, on TCP and USB).
 * @retval QZR_E_CHECKSUM frames kept failing their checksum after 3 repeats.
 * @retval QZR_E_UNKNOWN_CMD the terminal does not know the command.
 * @retval QZR_E_PROTOCOL the terminal's answer broke the protocol (another length than asked, for one).
 * @par Blocking
 *     Until a call on the slot has read and checked the 296-byte block, each call reads it (one exchange, waiting up to
 *     the link's answer timeout for each frame); later calls answer from the copy kept and do not block.
 * @note The block is read once per device object and kept, even across reconnects of the slot; characters above 127
 *     come out as spaces.
 */
QZR_API int32_t QZR_CALL TQ_GetProductData(int32_t slot, int32_t productItem, char* textBuffer);

/** @} */

#ifdef __cplusplus
}
#endif

#endif
