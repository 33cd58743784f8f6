/* QZRAttend: host-side access to fingerprint time-attendance terminals over a
 * serial line, TCP/IP or USB, and to the files that terminals write to a USB
 * disk.
 *
 * Every export returns a signed 32-bit result code (see qzrattend_result.h):
 * 1 for success, 0 for a slot that is not connected, negative for failures.
 * A connect export returns the slot index (1 or more) that names the
 * connection in every later call. Dates are OLE Automation dates (days since
 * 30 December 1899, the fraction the time of day). Text is zero-terminated
 * 8-bit text: the thread's ANSI code page on Windows, UTF-8 elsewhere.
 * Hex text is two lowercase digits and a space per byte ("01 ab 00"); a host
 * buffer for the hex text of N bytes needs 3N bytes. `textOut` is the address
 * of the host's pointer to its buffer; the library never learns the buffer's
 * size, so the host sizes it. Calls on one slot must not overlap. */
#ifndef QZRATTEND_H
#define QZRATTEND_H

#include <stdint.h>

#include "qzrattend_result.h"

#if defined(_WIN32) && !defined(_WIN64)
#define QZR_CALL __stdcall
#else
#define QZR_CALL
#endif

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

/* ---- Connection ---------------------------------------------------------- */
/* Serial connect; returns the slot (>= 1), 0 if no slot, or a failure code. */
QZR_API int32_t QZR_CALL TQ_ConnectComm(int32_t machineNumber, int32_t commParam1, int32_t commParam2,
                                        const char* commText, int32_t commParam3, int32_t reservedValue);
/* Network connect to netAddress, port netParam1, timeout netParam2, password netCode. */
QZR_API int32_t QZR_CALL TQ_ConnectNet(const char* netAddress, int32_t netParam1, int32_t netParam2, int32_t netCode,
                                       int32_t reservedValue);
/* USB connect to the terminal with machineNumber. */
QZR_API int32_t QZR_CALL TQ_ConnectUSB(int32_t machineNumber, int32_t reservedValue);
/* Disconnect; the slot turns idle and may be handed out again. */
QZR_API void QZR_CALL TQ_DisConnect(int32_t slot);

/* ---- Terminal control ------------------------------------------------------ */
/* Enable (non-zero low byte) or disable (0) the terminal's keypad and sensor. */
QZR_API int32_t QZR_CALL TQ_EnableDevice(int32_t slot, int32_t enableFlag);
/* Power on every terminal on the line; no result. */
QZR_API void QZR_CALL TQ_PowerOnAllDevice(int32_t slot);
/* Power the terminal off. */
QZR_API int32_t QZR_CALL TQ_PowerOffDevice(int32_t slot);

/* ---- Status, settings, clock ---------------------------------------------- */
/* Status counter statusIndex (0..23) into *value (may be null). */
QZR_API int32_t QZR_CALL TQ_GetDeviceStatus(int32_t slot, int32_t statusIndex, int32_t* value);
/* Setting infoKind (1..9, 40) into *value (may be null). */
QZR_API int32_t QZR_CALL TQ_GetDeviceInfo(int32_t slot, int32_t infoKind, int32_t* value);
/* Change setting infoKind to value, within the kind's range. */
QZR_API int32_t QZR_CALL TQ_SetDeviceInfo(int32_t slot, int32_t infoKind, uint32_t value);
/* Terminal clock as an OLE Automation date into *dateTime (may be null). */
QZR_API int32_t QZR_CALL TQ_GetDeviceTime(int32_t slot, double* dateTime);
/* Set the terminal clock from an OLE Automation date. */
QZR_API int32_t QZR_CALL TQ_SetDeviceTime(int32_t slot, double dateTime);

/* ---- Logs -------------------------------------------------------------------- */
/* Download the management log (readFlag non-zero: only new records, marked read). */
QZR_API int32_t QZR_CALL TQ_LoadSuperLogData(int32_t slot, int32_t readFlag);
/* Next management-log record; every output may be null; -7 when none is left. */
QZR_API int32_t QZR_CALL TQ_GetSuperLogData(int32_t slot, int32_t* managerNumber, int32_t* enrollNumber,
                                            int32_t* operationCode, int32_t* verifyCode, double* dateTime);
/* Erase the management log in the terminal. */
QZR_API int32_t QZR_CALL TQ_EmptySuperLogData(int32_t slot);
/* Download the attendance log (readFlag non-zero: only new records, marked read). */
QZR_API int32_t QZR_CALL TQ_LoadGeneralLogData(int32_t slot, int32_t readFlag);
/* Next attendance-log record; every output may be null; -7 when none is left. */
QZR_API int32_t QZR_CALL TQ_GetGeneralLogData(int32_t slot, int32_t* enrollNumber, int32_t* verifyCode,
                                              int32_t* attendCode, double* dateTime);
/* Erase the attendance log in the terminal. */
QZR_API int32_t QZR_CALL TQ_EmptyGeneralLogData(int32_t slot);

/* ---- USB log files (any slot that is not connected uses the offline device) */
/* Load a management-log file written by a terminal; walk it with TQ_GetSuperLogData. */
QZR_API int32_t QZR_CALL TQ_USBLoadSuperLogDataFromFile(int32_t slot, const char* fileName);
/* Load an attendance-log file; walk it with TQ_GetGeneralLogData. */
QZR_API int32_t QZR_CALL TQ_USBLoadGeneralLogDataFromFile(int32_t slot, const char* fileName);

/* ---- Enrollment data and user list --------------------------------------- */
/* Read one backup: enrollData holds 816 bytes (0-9) or 17520 (12); enrollValue for 10, 11. */
QZR_API int32_t QZR_CALL TQ_GetEnrollData(int32_t slot, int32_t enrollNumber, int32_t backupNumber, uint8_t* enrollData,
                                          int32_t* enrollValue);
/* Read one backup as hex text (52560 bytes for 17520) or decimal text (10, 11). */
QZR_API int32_t QZR_CALL TQ_GetEnrollDataWithString(int32_t slot, int32_t enrollNumber, int32_t backupNumber,
                                                    char** textOut);
/* Write one backup: enrollData holds 816 or 17520 bytes; enrollValue for 10, 11. */
QZR_API int32_t QZR_CALL TQ_PutEnrollData(int32_t slot, int32_t enrollNumber, int32_t backupNumber,
                                          const uint8_t* enrollData, int32_t enrollValue);
/* Write one backup given as hex text (decimal text for 10, 11). */
QZR_API int32_t QZR_CALL TQ_PutEnrollDataWithString(int32_t slot, int32_t enrollNumber, int32_t backupNumber,
                                                    const char* text);
/* Delete one backup of a user. */
QZR_API int32_t QZR_CALL TQ_DeleteEnrollData(int32_t slot, int32_t enrollNumber, int32_t backupNumber);
/* Have the terminal save its enrollment data. */
QZR_API int32_t QZR_CALL TQ_SaveEnrollData(int32_t slot);
/* Enable (non-zero) or disable (0) a user. */
QZR_API int32_t QZR_CALL TQ_EnableUser(int32_t slot, int32_t enrollNumber, int32_t enabled);
/* Set a user's privilege, 0 or 1. */
QZR_API int32_t QZR_CALL TQ_ModifyPrivilege(int32_t slot, int32_t enrollNumber, int32_t privilege);
/* Download the user list; walk it with TQ_GetAllUserID. */
QZR_API int32_t QZR_CALL TQ_ReadAllUserID(int32_t slot);
/* Next (user, backup) pair of the user list; outputs may be null; -7 when none is left. */
QZR_API int32_t QZR_CALL TQ_GetAllUserID(int32_t slot, int32_t* enrollNumber, int32_t* backupNumber, int32_t* privilege,
                                         int32_t* enabled);
/* Have the terminal empty its enrollment data. */
QZR_API int32_t QZR_CALL TQ_EmptyEnrollData(int32_t slot);
/* Have the terminal clear its data. */
QZR_API int32_t QZR_CALL TQ_ClearMorvekData(int32_t slot);

/* ---- USB enrollment file (any slot that is not connected uses the offline device) */
/* Read an enrollment file (default name QZRUser.dat) into the table. */
QZR_API int32_t QZR_CALL TQ_USBReadAllEnrollDataFromFile(int32_t slot, const char* fileName);
/* Number of enrollment entries that the last read counted. */
QZR_API int32_t QZR_CALL TQ_USBReadAllEnrollDataCount(int32_t slot, int32_t* entryCount);
/* Next entry: enrollData holds 816 or 17520 bytes; *userTextOut receives the user's text. */
QZR_API int32_t QZR_CALL TQ_USBGetOneEnrollData(int32_t slot, int32_t* enrollNumber, int32_t* backupNumber,
                                                uint8_t* enrollData, int32_t* enrollValue, char** userTextOut);
/* Next entry with its data as hex or decimal text. */
QZR_API int32_t QZR_CALL TQ_USBGetOneEnrollDataWithString(int32_t slot, int32_t* enrollNumber, int32_t* backupNumber,
                                                          char** textOut, char** userTextOut);
/* Put one backup (816 or 17520 bytes, or enrollValue) into the table to be written. */
QZR_API int32_t QZR_CALL TQ_USBSetOneEnrollData(int32_t slot, int32_t enrollNumber, int32_t backupNumber,
                                                const uint8_t* enrollData, int32_t enrollValue, const char* userText);
/* Put one backup given as hex or decimal text into the table. */
QZR_API int32_t QZR_CALL TQ_USBSetOneEnrollDataWithString(int32_t slot, int32_t enrollNumber, int32_t backupNumber,
                                                          const char* text, const char* userText);
/* Write the built table as an enrollment file. */
QZR_API int32_t QZR_CALL TQ_USBWriteAllEnrollDataToFile(int32_t slot, const char* fileName);

/* ---- Bell schedule ------------------------------------------------------------ */
/* Bell table (72 bytes, may be null) and setting 40 (may be null). */
QZR_API int32_t QZR_CALL TQ_GetBellTime(int32_t slot, int32_t* bellSetting, uint8_t* buffer);
/* Write setting 40 and the 72-byte bell table. */
QZR_API int32_t QZR_CALL TQ_SetBellTime(int32_t slot, int32_t bellSetting, const uint8_t* buffer);
/* Write setting 40 and the bell table from hex text. */
QZR_API int32_t QZR_CALL TQ_SetBellTimeWithString(int32_t slot, int32_t bellSetting, const char* text);
/* Bell table as hex text (216 bytes). */
QZR_API int32_t QZR_CALL TQ_GetBellTimeWithString(int32_t slot, int32_t* bellSetting, char** textOut);

/* ---- Door and managers -------------------------------------------------------- */
QZR_API int32_t QZR_CALL TQ_GetDoorStatus(int32_t slot, int32_t* doorStatus);
/* doorStatus 1 to 3. */
QZR_API int32_t QZR_CALL TQ_SetDoorStatus(int32_t slot, int32_t doorStatus);
/* Take the manager rights of every user away. */
QZR_API int32_t QZR_CALL TQ_BenumbAllManager(int32_t slot);

/* ---- Pass times ------------------------------------------------------------------- */
/* Pass-time record passTimeIndex into buffer (28 bytes). */
QZR_API int32_t QZR_CALL TQ_GetPassTime(int32_t slot, int32_t passTimeIndex, uint8_t* buffer, int32_t bufferSize);
QZR_API int32_t QZR_CALL TQ_SetPassTime(int32_t slot, int32_t passTimeIndex, const uint8_t* buffer, int32_t bufferSize);
QZR_API int32_t QZR_CALL TQ_SetPassTimeWithString(int32_t slot, int32_t passTimeIndex, const char* text);
/* Pass-time record as hex text (84 bytes). */
QZR_API int32_t QZR_CALL TQ_GetPassTimeWithString(int32_t slot, int32_t passTimeIndex, char** textOut);
/* A user's group and three pass-time bytes. */
QZR_API int32_t QZR_CALL TQ_GetUserPassTime(int32_t slot, int32_t enrollNumber, int32_t* group, uint8_t* passTimes,
                                            int32_t bufferSize);
QZR_API int32_t QZR_CALL TQ_SetUserPassTime(int32_t slot, int32_t enrollNumber, int32_t group, const uint8_t* passTimes,
                                            int32_t bufferSize);
QZR_API int32_t QZR_CALL TQ_SetUserPassTimeWithString(int32_t slot, int32_t enrollNumber, int32_t group,
                                                      const char* text);
QZR_API int32_t QZR_CALL TQ_GetUserPassTimeWithString(int32_t slot, int32_t enrollNumber, int32_t* group,
                                                      char** textOut);
/* A group's three pass-time bytes, groupIndex from 1. */
QZR_API int32_t QZR_CALL TQ_GetGroupPassTime(int32_t slot, int32_t groupIndex, uint8_t* passTimes, int32_t bufferSize);
QZR_API int32_t QZR_CALL TQ_SetGroupPassTime(int32_t slot, int32_t groupIndex, const uint8_t* passTimes,
                                             int32_t bufferSize);
QZR_API int32_t QZR_CALL TQ_SetGroupPassTimeWithString(int32_t slot, int32_t groupIndex, const char* text);
QZR_API int32_t QZR_CALL TQ_GetGroupPassTimeWithString(int32_t slot, int32_t groupIndex, char** textOut);

/* ---- Group matching ------------------------------------------------------------- */
/* The 20-byte group-match table. */
QZR_API int32_t QZR_CALL TQ_GetGroupMatch(int32_t slot, uint8_t* buffer, int32_t bufferSize);
QZR_API int32_t QZR_CALL TQ_SetGroupMatch(int32_t slot, const uint8_t* buffer, int32_t bufferSize);
QZR_API int32_t QZR_CALL TQ_SetGroupMatchWithString(int32_t slot, const char* text);
QZR_API int32_t QZR_CALL TQ_GetGroupMatchWithString(int32_t slot, char** textOut);

/* ---- User information ----------------------------------------------------------- */
/* Write a user's information record; texts may be null. */
QZR_API int32_t QZR_CALL TQ_SetOneUserInfo(int32_t slot, int32_t enrollNumber, int32_t option, int32_t flag,
                                           double date, const char* text1, const char* text2, const char* text3);
/* Read a user's information record; the three texts go into the host's buffers. */
QZR_API int32_t QZR_CALL TQ_GetOneUserInfo(int32_t slot, int32_t enrollNumber, int32_t* option, int32_t* flag,
                                           double* date, char** text1Out, char** text2Out, char** text3Out,
                                           void* reserved);
QZR_API int32_t QZR_CALL TQ_DeleteOneUserInfo(int32_t slot, int32_t enrollNumber);

/* ---- Photos ------------------------------------------------------------------------ */
/* A user's photo into buffer (room for 15008 bytes); *length (may be null) its size. */
QZR_API int32_t QZR_CALL TQ_GetPhotoData(int32_t slot, int32_t enrollNumber, uint8_t* buffer, int32_t* length);
/* A user's photo as hex text (up to 45024 bytes). */
QZR_API int32_t QZR_CALL TQ_GetPhotoDataWithString(int32_t slot, int32_t enrollNumber, char** textOut);
/* Write a user's photo of length bytes (0 to 15008). */
QZR_API int32_t QZR_CALL TQ_SetPhotoData(int32_t slot, int32_t enrollNumber, const uint8_t* buffer, int32_t length);
QZR_API int32_t QZR_CALL TQ_SetPhotoDataWithString(int32_t slot, int32_t enrollNumber, const char* text);
QZR_API int32_t QZR_CALL TQ_DeletePhoto(int32_t slot, int32_t enrollNumber);
/* The photo taken at a log entry, into buffer (room for 15008 bytes). */
QZR_API int32_t QZR_CALL TQ_GetPhotoDataforLog(int32_t slot, int32_t enrollNumber, int32_t year, int32_t month,
                                               int32_t day, int32_t hour, int32_t minute, int32_t second,
                                               uint8_t* buffer, int32_t* length);
QZR_API int32_t QZR_CALL TQ_GetPhotoDataforLogWithString(int32_t slot, int32_t enrollNumber, int32_t year,
                                                         int32_t month, int32_t day, int32_t hour, int32_t minute,
                                                         int32_t second, char** textOut);

/* ---- Recorded files, record time, product data ----------------------------- */
/* The recorded-file list as text into textBuffer (up to 5001 bytes); always written. */
QZR_API int32_t QZR_CALL TQ_GetAllRecFileName(int32_t slot, char* textBuffer);
QZR_API int32_t QZR_CALL TQ_GetRecFileSize(int32_t slot, int32_t year, int32_t month, int32_t day, int32_t hour,
                                           int32_t minute, int32_t* fileSize);
/* One 51200-byte block of a recorded file into fileData. */
QZR_API int32_t QZR_CALL TQ_GetRecFileData(int32_t slot, int32_t requestParam, int32_t year, int32_t month, int32_t day,
                                           int32_t hour, int32_t minute, uint8_t* fileData, int32_t* dataSize);
/* The 32-byte record-time block (may be null). */
QZR_API int32_t QZR_CALL TQ_GetRecordTime(int32_t slot, uint8_t* recordTime);
QZR_API int32_t QZR_CALL TQ_SetRecordTime(int32_t slot, const uint8_t* recordTime);
QZR_API int32_t QZR_CALL TQ_GetRecordTimeWithString(int32_t slot, char** textOut);
QZR_API int32_t QZR_CALL TQ_SetRecordTimeWithString(int32_t slot, const char* text);
/* Product data item 1 to 8 as text into textBuffer (up to 256 bytes). */
QZR_API int32_t QZR_CALL TQ_GetProductData(int32_t slot, int32_t productItem, char* textBuffer);

#ifdef __cplusplus
}
#endif

#endif
