// The exports of the command families: one line each, naming the guard
// variant and the device operation. Connection and terminal control are in
// exports_connect.cpp.
#include "api/guard.h"
#include "ops/access.h"
#include "ops/enroll.h"
#include "ops/logs.h"
#include "ops/recfile.h"
#include "ops/status.h"
#include "ops/userinfo.h"
#include "qzrattend.h"
#include "usbfile/usb_enroll.h"
#include "usbfile/usb_log.h"

using namespace qzr;
using namespace qzr::api;
using D = CAttendDevice;
using T = TextResult;

extern "C" {

// ---- Status, settings, clock
int32_t QZR_CALL TQ_GetDeviceStatus(int32_t slot, int32_t statusIndex, int32_t* value) {
    // Plain is given only the slot and the lambda. The value pointer reaches the operation as the
    // host passed it, so any null or range check on it has to be made there. The same holds for
    // the other Plain exports below. The lambda captures by reference, so it must not be kept
    // beyond this call.
    return Plain(slot, [&](D& d) { return ops::GetDeviceStatus(d, statusIndex, value); });
}
int32_t QZR_CALL TQ_GetDeviceInfo(int32_t slot, int32_t infoKind, int32_t* value) {
    return Plain(slot, [&](D& d) { return ops::GetDeviceInfo(d, infoKind, value); });
}
// The value is unsigned here but signed in TQ_GetDeviceInfo: the 32 bits of 4294967295 read as -1
// through the getter's type.
int32_t QZR_CALL TQ_SetDeviceInfo(int32_t slot, int32_t infoKind, uint32_t value) {
    return Plain(slot, [&](D& d) { return ops::SetDeviceInfo(d, infoKind, value); });
}
// The time crosses the interface as a double and is not converted here; the getter fills it
// through a pointer and the setter takes it by value.
int32_t QZR_CALL TQ_GetDeviceTime(int32_t slot, double* dateTime) {
    return Plain(slot, [&](D& d) { return ops::GetDeviceTime(d, dateTime); });
}
int32_t QZR_CALL TQ_SetDeviceTime(int32_t slot, double dateTime) {
    return Plain(slot, [&](D& d) { return ops::SetDeviceTime(d, dateTime); });
}

// ---- Logs
int32_t QZR_CALL TQ_LoadSuperLogData(int32_t slot, int32_t readFlag) {
    // No output argument takes the records, so a host loads first and then fetches them through
    // TQ_GetSuperLogData.
    return Plain(slot, [&](D& d) { return ops::LoadSuperLogData(d, readFlag); });
}
int32_t QZR_CALL TQ_GetSuperLogData(int32_t slot, int32_t* managerNumber, int32_t* enrollNumber, int32_t* operationCode,
                                    int32_t* verifyCode, double* dateTime) {
    // Offline instead of Plain, as in the other log getter and the USB exports; a new export has
    // to pick its variant deliberately. The five outputs have room for one record, so a host calls
    // this once for each.
    return Offline(slot, [&](D& d) {
        return ops::GetSuperLogData(d, managerNumber, enrollNumber, operationCode, verifyCode, dateTime);
    });
}
int32_t QZR_CALL TQ_EmptySuperLogData(int32_t slot) {
    return Plain(slot, [&](D& d) { return ops::EmptySuperLogData(d); });
}
// The same two steps as for the super log: load here, then one record for each call of
// TQ_GetGeneralLogData.
int32_t QZR_CALL TQ_LoadGeneralLogData(int32_t slot, int32_t readFlag) {
    return Plain(slot, [&](D& d) { return ops::LoadGeneralLogData(d, readFlag); });
}
int32_t QZR_CALL TQ_GetGeneralLogData(int32_t slot, int32_t* enrollNumber, int32_t* verifyCode, int32_t* attendCode,
                                      double* dateTime) {
    // The five-argument call has the general log's own order, with attendCode after verifyCode.
    // Three of the pointers have the same type, so a swap would compile without a word.
    return Offline(slot,
                   [&](D& d) { return ops::GetGeneralLogData(d, enrollNumber, verifyCode, attendCode, dateTime); });
}
int32_t QZR_CALL TQ_EmptyGeneralLogData(int32_t slot) {
    return Plain(slot, [&](D& d) { return ops::EmptyGeneralLogData(d); });
}

// ---- USB log files
int32_t QZR_CALL TQ_USBLoadSuperLogDataFromFile(int32_t slot, const char* fileName) {
    // Takes the file name as the host gave it; a null name is for the operation to deal with.
    return Offline(slot, [&](D& d) { return usbfile::USBLoadSuperLogDataFromFile(d, fileName); });
}
int32_t QZR_CALL TQ_USBLoadGeneralLogDataFromFile(int32_t slot, const char* fileName) {
    return Offline(slot, [&](D& d) { return usbfile::USBLoadGeneralLogDataFromFile(d, fileName); });
}

// ---- Enrollment data and user list
int32_t QZR_CALL TQ_GetEnrollData(int32_t slot, int32_t enrollNumber, int32_t backupNumber, uint8_t* enrollData,
                                  int32_t* enrollValue) {
    // Both the data buffer and the number are passed on, whatever the backup number. No buffer
    // size goes with them, so the host must provide enough room for the data.
    return Plain(slot,
                 [&](D& d) { return ops::GetEnrollData(d, enrollNumber, backupNumber, enrollData, enrollValue); });
}
int32_t QZR_CALL TQ_GetEnrollDataWithString(int32_t slot, int32_t enrollNumber, int32_t backupNumber, char** textOut) {
    // TextOut gets the host's buffer pointer and the operation gets only a TextResult. The
    // operation therefore cannot write to the host's memory itself; handing the text over is the
    // guard's part.
    return TextOut(slot, textOut,
                   [&](D& d, T& t) { return ops::GetEnrollDataWithString(d, enrollNumber, backupNumber, t); });
}
// The mirror of TQ_GetEnrollData, with enrollValue passed by value. The data again comes without a
// length.
int32_t QZR_CALL TQ_PutEnrollData(int32_t slot, int32_t enrollNumber, int32_t backupNumber, const uint8_t* enrollData,
                                  int32_t enrollValue) {
    return Plain(slot,
                 [&](D& d) { return ops::PutEnrollData(d, enrollNumber, backupNumber, enrollData, enrollValue); });
}
int32_t QZR_CALL TQ_PutEnrollDataWithString(int32_t slot, int32_t enrollNumber, int32_t backupNumber,
                                            const char* text) {
    return Plain(slot, [&](D& d) { return ops::PutEnrollDataWithString(d, enrollNumber, backupNumber, text); });
}
int32_t QZR_CALL TQ_DeleteEnrollData(int32_t slot, int32_t enrollNumber, int32_t backupNumber) {
    return Plain(slot, [&](D& d) { return ops::DeleteEnrollData(d, enrollNumber, backupNumber); });
}
int32_t QZR_CALL TQ_SaveEnrollData(int32_t slot) {
    return Plain(slot, [&](D& d) { return ops::SaveEnrollData(d); });
}
// The flag stays an int32_t all the way to the operation, which decides how values other than 0
// and 1 count.
int32_t QZR_CALL TQ_EnableUser(int32_t slot, int32_t enrollNumber, int32_t enabled) {
    return Plain(slot, [&](D& d) { return ops::EnableUser(d, enrollNumber, enabled); });
}
int32_t QZR_CALL TQ_ModifyPrivilege(int32_t slot, int32_t enrollNumber, int32_t privilege) {
    return Plain(slot, [&](D& d) { return ops::ModifyPrivilege(d, enrollNumber, privilege); });
}
// Has no outputs; the list comes out through TQ_GetAllUserID, one entry for each call.
int32_t QZR_CALL TQ_ReadAllUserID(int32_t slot) {
    return Plain(slot, [&](D& d) { return ops::ReadAllUserID(d); });
}
int32_t QZR_CALL TQ_GetAllUserID(int32_t slot, int32_t* enrollNumber, int32_t* backupNumber, int32_t* privilege,
                                 int32_t* enabled) {
    // Plain here, whereas the log getters use Offline, so do not take one as the pattern for the
    // other.
    return Plain(slot, [&](D& d) { return ops::GetAllUserID(d, enrollNumber, backupNumber, privilege, enabled); });
}
int32_t QZR_CALL TQ_EmptyEnrollData(int32_t slot) {
    return Plain(slot, [&](D& d) { return ops::EmptyEnrollData(d); });
}
int32_t QZR_CALL TQ_ClearMorvekData(int32_t slot) {
    return Plain(slot, [&](D& d) { return ops::ClearMorvekData(d); });
}

// ---- USB enrollment file
int32_t QZR_CALL TQ_USBReadAllEnrollDataFromFile(int32_t slot, const char* fileName) {
    return Offline(slot, [&](D& d) { return usbfile::USBReadAllEnrollDataFromFile(d, fileName); });
}
int32_t QZR_CALL TQ_USBReadAllEnrollDataCount(int32_t slot, int32_t* entryCount) {
    return Offline(slot, [&](D& d) { return usbfile::USBReadAllEnrollDataCount(d, entryCount); });
}
int32_t QZR_CALL TQ_USBGetOneEnrollData(int32_t slot, int32_t* enrollNumber, int32_t* backupNumber, uint8_t* enrollData,
                                        int32_t* enrollValue, char** userTextOut) {
    // Tested before the guard is entered, so a bad buffer is reported whatever the slot is, and
    // the device operation does not run.
    if (!HostBuffer(userTextOut)) return QZR_E_ARGUMENT;
    return Offline(slot, [&](D& d) {
        T user;
        // The numbers and the data go straight to the host's pointers. Only the user text passes
        // through a TextResult, so it alone is held back until the result is known.
        int32_t r = usbfile::USBGetOneEnrollData(d, enrollNumber, backupNumber, enrollData, enrollValue, user);
        // After a failure the text buffer keeps what the host had in it.
        if (r == QZR_OK) CopyToHost(user, *userTextOut);
        return r;
    });
}
int32_t QZR_CALL TQ_USBGetOneEnrollDataWithString(int32_t slot, int32_t* enrollNumber, int32_t* backupNumber,
                                                  char** textOut, char** userTextOut) {
    // backupNumber is tested along with the two buffers; enrollNumber goes on to the operation as
    // it came.
    if (!HostBuffer(textOut) || !HostBuffer(userTextOut) || !backupNumber) return QZR_E_ARGUMENT;
    return Offline(slot, [&](D& d) {
        T data, user;
        int32_t r = usbfile::USBGetOneEnrollDataWithString(d, enrollNumber, backupNumber, data, user);
        // Should making the second text fail, the first buffer has not been changed either.
        // CopyToHost does for a single text, but with two the making and the copying have to be
        // separate steps.
        if (r == QZR_OK) {
            // Both texts are made before either buffer is written.
            data.Narrow();
            user.Narrow();
            data.CopyTo(*textOut);
            user.CopyTo(*userTextOut);
        }
        return r;
    });
}
// The two numbers are inputs by value here and pointers in TQ_USBGetOneEnrollData, where the
// operation can fill them in.
int32_t QZR_CALL TQ_USBSetOneEnrollData(int32_t slot, int32_t enrollNumber, int32_t backupNumber,
                                        const uint8_t* enrollData, int32_t enrollValue, const char* userText) {
    return Offline(slot, [&](D& d) {
        return usbfile::USBSetOneEnrollData(d, enrollNumber, backupNumber, enrollData, enrollValue, userText);
    });
}
int32_t QZR_CALL TQ_USBSetOneEnrollDataWithString(int32_t slot, int32_t enrollNumber, int32_t backupNumber,
                                                  const char* text, const char* userText) {
    return Offline(slot, [&](D& d) {
        return usbfile::USBSetOneEnrollDataWithString(d, enrollNumber, backupNumber, text, userText);
    });
}
// The setters above take no file name, so this is the call that names the file to be written; a
// host sets its entries first.
int32_t QZR_CALL TQ_USBWriteAllEnrollDataToFile(int32_t slot, const char* fileName) {
    return Offline(slot, [&](D& d) { return usbfile::USBWriteAllEnrollDataToFile(d, fileName); });
}

// ---- Bell schedule, door and managers
int32_t QZR_CALL TQ_GetBellTime(int32_t slot, int32_t* bellSetting, uint8_t* buffer) {
    // Neither the operation nor the guard is told how large the buffer is, so the host must
    // provide room for the whole schedule. The pass time exports below do pass a size.
    return Plain(slot, [&](D& d) { return ops::GetBellTime(d, bellSetting, buffer); });
}
int32_t QZR_CALL TQ_SetBellTime(int32_t slot, int32_t bellSetting, const uint8_t* buffer) {
    return Plain(slot, [&](D& d) { return ops::SetBellTime(d, bellSetting, buffer); });
}
// The text goes through Plain and not TextOut, because it is an input: TextOut is for exports that
// give a text back.
int32_t QZR_CALL TQ_SetBellTimeWithString(int32_t slot, int32_t bellSetting, const char* text) {
    return Plain(slot, [&](D& d) { return ops::SetBellTimeWithString(d, bellSetting, text); });
}
int32_t QZR_CALL TQ_GetBellTimeWithString(int32_t slot, int32_t* bellSetting, char** textOut) {
    // Has two results by different ways: the setting goes directly through bellSetting, the text
    // through the guard. bellSetting is captured by the lambda, so the guard does not see it.
    return TextOut(slot, textOut, [&](D& d, T& t) { return ops::GetBellTimeWithString(d, bellSetting, t); });
}
int32_t QZR_CALL TQ_GetDoorStatus(int32_t slot, int32_t* doorStatus) {
    return Plain(slot, [&](D& d) { return ops::GetDoorStatus(d, doorStatus); });
}
int32_t QZR_CALL TQ_SetDoorStatus(int32_t slot, int32_t doorStatus) {
    return Plain(slot, [&](D& d) { return ops::SetDoorStatus(d, doorStatus); });
}
int32_t QZR_CALL TQ_BenumbAllManager(int32_t slot) {
    return Plain(slot, [&](D& d) { return ops::BenumbAllManager(d); });
}

// ---- Pass times
int32_t QZR_CALL TQ_GetPassTime(int32_t slot, int32_t passTimeIndex, uint8_t* buffer, int32_t bufferSize) {
    // The size is handed on with the buffer and compared with nothing here; the operation has to
    // do that before it writes.
    return Plain(slot, [&](D& d) { return ops::GetPassTime(d, passTimeIndex, buffer, bufferSize); });
}
int32_t QZR_CALL TQ_SetPassTime(int32_t slot, int32_t passTimeIndex, const uint8_t* buffer, int32_t bufferSize) {
    return Plain(slot, [&](D& d) { return ops::SetPassTime(d, passTimeIndex, buffer, bufferSize); });
}
int32_t QZR_CALL TQ_SetPassTimeWithString(int32_t slot, int32_t passTimeIndex, const char* text) {
    return Plain(slot, [&](D& d) { return ops::SetPassTimeWithString(d, passTimeIndex, text); });
}
int32_t QZR_CALL TQ_GetPassTimeWithString(int32_t slot, int32_t passTimeIndex, char** textOut) {
    return TextOut(slot, textOut, [&](D& d, T& t) { return ops::GetPassTimeWithString(d, passTimeIndex, t); });
}
int32_t QZR_CALL TQ_GetUserPassTime(int32_t slot, int32_t enrollNumber, int32_t* group, uint8_t* passTimes,
                                    int32_t bufferSize) {
    // The group comes back through its own pointer, and bufferSize describes passTimes alone.
    return Plain(slot, [&](D& d) { return ops::GetUserPassTime(d, enrollNumber, group, passTimes, bufferSize); });
}
int32_t QZR_CALL TQ_SetUserPassTime(int32_t slot, int32_t enrollNumber, int32_t group, const uint8_t* passTimes,
                                    int32_t bufferSize) {
    // The argument order matches the getter, but group is a plain value here. As enrollNumber and
    // group are both int32_t, swapping them would compile unnoticed.
    return Plain(slot, [&](D& d) { return ops::SetUserPassTime(d, enrollNumber, group, passTimes, bufferSize); });
}
int32_t QZR_CALL TQ_SetUserPassTimeWithString(int32_t slot, int32_t enrollNumber, int32_t group, const char* text) {
    return Plain(slot, [&](D& d) { return ops::SetUserPassTimeWithString(d, enrollNumber, group, text); });
}
int32_t QZR_CALL TQ_GetUserPassTimeWithString(int32_t slot, int32_t enrollNumber, int32_t* group, char** textOut) {
    return TextOut(slot, textOut,
                   [&](D& d, T& t) { return ops::GetUserPassTimeWithString(d, enrollNumber, group, t); });
}
int32_t QZR_CALL TQ_GetGroupPassTime(int32_t slot, int32_t groupIndex, uint8_t* passTimes, int32_t bufferSize) {
    // Keyed by a group and not by a user, so unlike TQ_GetUserPassTime it has no group to give
    // back.
    return Plain(slot, [&](D& d) { return ops::GetGroupPassTime(d, groupIndex, passTimes, bufferSize); });
}
int32_t QZR_CALL TQ_SetGroupPassTime(int32_t slot, int32_t groupIndex, const uint8_t* passTimes, int32_t bufferSize) {
    return Plain(slot, [&](D& d) { return ops::SetGroupPassTime(d, groupIndex, passTimes, bufferSize); });
}
int32_t QZR_CALL TQ_SetGroupPassTimeWithString(int32_t slot, int32_t groupIndex, const char* text) {
    return Plain(slot, [&](D& d) { return ops::SetGroupPassTimeWithString(d, groupIndex, text); });
}
int32_t QZR_CALL TQ_GetGroupPassTimeWithString(int32_t slot, int32_t groupIndex, char** textOut) {
    return TextOut(slot, textOut, [&](D& d, T& t) { return ops::GetGroupPassTimeWithString(d, groupIndex, t); });
}

// ---- Group matching
int32_t QZR_CALL TQ_GetGroupMatch(int32_t slot, uint8_t* buffer, int32_t bufferSize) {
    // Has no index, unlike the pass time calls: one call covers whatever the operation puts in the
    // buffer.
    return Plain(slot, [&](D& d) { return ops::GetGroupMatch(d, buffer, bufferSize); });
}
int32_t QZR_CALL TQ_SetGroupMatch(int32_t slot, const uint8_t* buffer, int32_t bufferSize) {
    return Plain(slot, [&](D& d) { return ops::SetGroupMatch(d, buffer, bufferSize); });
}
int32_t QZR_CALL TQ_SetGroupMatchWithString(int32_t slot, const char* text) {
    return Plain(slot, [&](D& d) { return ops::SetGroupMatchWithString(d, text); });
}
int32_t QZR_CALL TQ_GetGroupMatchWithString(int32_t slot, char** textOut) {
    return TextOut(slot, textOut, [&](D& d, T& t) { return ops::GetGroupMatchWithString(d, t); });
}

// ---- User information
int32_t QZR_CALL TQ_SetOneUserInfo(int32_t slot, int32_t enrollNumber, int32_t option, int32_t flag, double date,
                                   const char* text1, const char* text2, const char* text3) {
    // The three texts are passed on untested, so what a null among them means is up to the
    // operation.
    return Plain(slot,
                 [&](D& d) { return ops::SetOneUserInfo(d, enrollNumber, option, flag, date, text1, text2, text3); });
}
int32_t QZR_CALL TQ_GetOneUserInfo(int32_t slot, int32_t enrollNumber, int32_t* option, int32_t* flag, double* date,
                                   char** text1Out, char** text2Out, char** text3Out, void* reserved) {
    // All the pointers must be there, even `reserved`, which is tested here but not used
    // afterwards: a host that passes null for it is treated as having left an argument out.
    bool present =
        option && flag && date && reserved && HostBuffer(text1Out) && HostBuffer(text2Out) && HostBuffer(text3Out);
    // The lambda dereferences the three buffer pointers without another test, so it relies on
    // ArgsFirst not to run it when `present` is false.
    return ArgsFirst(present, slot, [&](D& d) {
        T t1, t2, t3;
        int32_t r = ops::GetOneUserInfo(d, enrollNumber, option, flag, date, t1, t2, t3);
        // On an error none of the text buffers is written.
        if (r == QZR_OK) {
            // All three texts are made before any buffer is written.
            t1.Narrow();
            t2.Narrow();
            t3.Narrow();
            // The copies take a bare pointer and no size, so each of the host's buffers must be
            // large enough for its text.
            t1.CopyTo(*text1Out);
            t2.CopyTo(*text2Out);
            t3.CopyTo(*text3Out);
        }
        return r;
    });
}
int32_t QZR_CALL TQ_DeleteOneUserInfo(int32_t slot, int32_t enrollNumber) {
    return Plain(slot, [&](D& d) { return ops::DeleteOneUserInfo(d, enrollNumber); });
}

// ---- Photos
int32_t QZR_CALL TQ_GetPhotoData(int32_t slot, int32_t enrollNumber, uint8_t* buffer, int32_t* length) {
    // Here length is a pointer, so the operation can hand back a size through it; TQ_SetPhotoData
    // takes it by value.
    return Plain(slot, [&](D& d) { return ops::GetPhotoData(d, enrollNumber, buffer, length); });
}
int32_t QZR_CALL TQ_GetPhotoDataWithString(int32_t slot, int32_t enrollNumber, char** textOut) {
    return TextOut(slot, textOut, [&](D& d, T& t) { return ops::GetPhotoDataWithString(d, enrollNumber, t); });
}
int32_t QZR_CALL TQ_SetPhotoData(int32_t slot, int32_t enrollNumber, const uint8_t* buffer, int32_t length) {
    return Plain(slot, [&](D& d) { return ops::SetPhotoData(d, enrollNumber, buffer, length); });
}
int32_t QZR_CALL TQ_SetPhotoDataWithString(int32_t slot, int32_t enrollNumber, const char* text) {
    // The null test goes through ArgsFirst, while the other setters that take a text, such as
    // TQ_SetPassTimeWithString, leave a null to the operation.
    return ArgsFirst(text != nullptr, slot, [&](D& d) { return ops::SetPhotoDataWithString(d, enrollNumber, text); });
}
int32_t QZR_CALL TQ_DeletePhoto(int32_t slot, int32_t enrollNumber) {
    return Plain(slot, [&](D& d) { return ops::DeletePhoto(d, enrollNumber); });
}
int32_t QZR_CALL TQ_GetPhotoDataforLog(int32_t slot, int32_t enrollNumber, int32_t year, int32_t month, int32_t day,
                                       int32_t hour, int32_t minute, int32_t second, uint8_t* buffer, int32_t* length) {
    // The log entry is named by its time in six separate parts, down to the second, while the log
    // getters return one double; a host has to split that value first. All the parts are int32_t,
    // so keep their order.
    return Plain(slot, [&](D& d) {
        return ops::GetPhotoDataforLog(d, enrollNumber, year, month, day, hour, minute, second, buffer, length);
    });
}
int32_t QZR_CALL TQ_GetPhotoDataforLogWithString(int32_t slot, int32_t enrollNumber, int32_t year, int32_t month,
                                                 int32_t day, int32_t hour, int32_t minute, int32_t second,
                                                 char** textOut) {
    return TextOut(slot, textOut, [&](D& d, T& t) {
        return ops::GetPhotoDataforLogWithString(d, enrollNumber, year, month, day, hour, minute, second, t);
    });
}

// ---- Recorded files, record time, product data
int32_t QZR_CALL TQ_GetAllRecFileName(int32_t slot, char* textBuffer) {
    // The argument is the buffer itself, a char*, and not a pointer to one as TextOut expects, so
    // the test and the copy are done by hand. The test must come before the write below.
    if (!textBuffer) return QZR_E_ARGUMENT;
    // The host's buffer always gets a text: the list, or an empty one.
    textBuffer[0] = '\0';
    // The buffer has been emptied by now, so the host reads an empty text even if the guard turns
    // the slot down.
    return Plain(slot, [&](D& d) {
        T t;
        int32_t r = ops::GetAllRecFileName(d, t);
        if (r == QZR_OK) CopyToHost(t, textBuffer);
        return r;
    });
}
int32_t QZR_CALL TQ_GetRecFileSize(int32_t slot, int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                                   int32_t* fileSize) {
    // A recording is named down to the minute, with no seconds, unlike a log photo. Asking for the
    // size first lets a host provide a large enough buffer for TQ_GetRecFileData.
    return Plain(slot, [&](D& d) { return ops::GetRecFileSize(d, year, month, day, hour, minute, fileSize); });
}
int32_t QZR_CALL TQ_GetRecFileData(int32_t slot, int32_t requestParam, int32_t year, int32_t month, int32_t day,
                                   int32_t hour, int32_t minute, uint8_t* fileData, int32_t* dataSize) {
    // fileData comes with no separate capacity; dataSize is the only size that the operation sees,
    // and as a pointer it can also carry one back.
    return Plain(slot, [&](D& d) {
        return ops::GetRecFileData(d, requestParam, year, month, day, hour, minute, fileData, dataSize);
    });
}
int32_t QZR_CALL TQ_GetRecordTime(int32_t slot, uint8_t* recordTime) {
    // A bare pointer without a size, so the host's buffer must hold all that the operation writes.
    return Plain(slot, [&](D& d) { return ops::GetRecordTime(d, recordTime); });
}
int32_t QZR_CALL TQ_SetRecordTime(int32_t slot, const uint8_t* recordTime) {
    return Plain(slot, [&](D& d) { return ops::SetRecordTime(d, recordTime); });
}
int32_t QZR_CALL TQ_GetRecordTimeWithString(int32_t slot, char** textOut) {
    return TextOut(slot, textOut, [&](D& d, T& t) { return ops::GetRecordTimeWithString(d, t); });
}
int32_t QZR_CALL TQ_SetRecordTimeWithString(int32_t slot, const char* text) {
    return Plain(slot, [&](D& d) { return ops::SetRecordTimeWithString(d, text); });
}
int32_t QZR_CALL TQ_GetProductData(int32_t slot, int32_t productItem, char* textBuffer) {
    // Takes the buffer directly as TQ_GetAllRecFileName does, but does not empty it first: after
    // an error it still holds what the host had there, so the host must look at the result before
    // reading it.
    return ArgsFirst(textBuffer != nullptr, slot, [&](D& d) {
        T t;
        int32_t r = ops::GetProductData(d, productItem, t);
        if (r == QZR_OK) CopyToHost(t, textBuffer);
        return r;
    });
}

}  // extern "C"
