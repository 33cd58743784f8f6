// The shipped library, loaded at run time: every export resolves by its
// plain name and answers at the guard.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "module_loader.h"
#include "qzrattend.h"

namespace {
using qzr::test::Module;

// The names a host looks up, each listed once. A new export needs a line here and a higher count
// in the test below.
const char* const kExports[] = {
    "TQ_ConnectComm",
    "TQ_ConnectNet",
    "TQ_ConnectUSB",
    "TQ_DisConnect",
    "TQ_EnableDevice",
    "TQ_PowerOnAllDevice",
    "TQ_PowerOffDevice",
    "TQ_GetDeviceStatus",
    "TQ_GetDeviceInfo",
    "TQ_SetDeviceInfo",
    "TQ_GetDeviceTime",
    "TQ_SetDeviceTime",
    "TQ_LoadSuperLogData",
    "TQ_GetSuperLogData",
    "TQ_EmptySuperLogData",
    "TQ_LoadGeneralLogData",
    "TQ_GetGeneralLogData",
    "TQ_EmptyGeneralLogData",
    "TQ_USBLoadSuperLogDataFromFile",
    "TQ_USBLoadGeneralLogDataFromFile",
    "TQ_GetEnrollData",
    "TQ_GetEnrollDataWithString",
    "TQ_PutEnrollData",
    "TQ_PutEnrollDataWithString",
    "TQ_SaveEnrollData",
    "TQ_DeleteEnrollData",
    "TQ_EnableUser",
    "TQ_ModifyPrivilege",
    "TQ_ReadAllUserID",
    "TQ_GetAllUserID",
    "TQ_EmptyEnrollData",
    "TQ_ClearMorvekData",
    "TQ_USBReadAllEnrollDataFromFile",
    "TQ_USBReadAllEnrollDataCount",
    "TQ_USBGetOneEnrollData",
    "TQ_USBGetOneEnrollDataWithString",
    "TQ_USBSetOneEnrollData",
    "TQ_USBSetOneEnrollDataWithString",
    "TQ_USBWriteAllEnrollDataToFile",
    "TQ_GetBellTime",
    "TQ_GetBellTimeWithString",
    "TQ_SetBellTime",
    "TQ_SetBellTimeWithString",
    "TQ_GetDoorStatus",
    "TQ_SetDoorStatus",
    "TQ_BenumbAllManager",
    "TQ_GetPassTime",
    "TQ_GetPassTimeWithString",
    "TQ_SetPassTime",
    "TQ_SetPassTimeWithString",
    "TQ_GetUserPassTime",
    "TQ_GetUserPassTimeWithString",
    "TQ_SetUserPassTime",
    "TQ_SetUserPassTimeWithString",
    "TQ_GetGroupPassTime",
    "TQ_GetGroupPassTimeWithString",
    "TQ_SetGroupPassTime",
    "TQ_SetGroupPassTimeWithString",
    "TQ_GetGroupMatch",
    "TQ_GetGroupMatchWithString",
    "TQ_SetGroupMatch",
    "TQ_SetGroupMatchWithString",
    "TQ_GetOneUserInfo",
    "TQ_SetOneUserInfo",
    "TQ_DeleteOneUserInfo",
    "TQ_GetPhotoData",
    "TQ_GetPhotoDataWithString",
    "TQ_SetPhotoData",
    "TQ_SetPhotoDataWithString",
    "TQ_DeletePhoto",
    "TQ_GetPhotoDataforLog",
    "TQ_GetPhotoDataforLogWithString",
    "TQ_GetAllRecFileName",
    "TQ_GetRecFileSize",
    "TQ_GetRecFileData",
    "TQ_GetRecordTime",
    "TQ_GetRecordTimeWithString",
    "TQ_SetRecordTime",
    "TQ_SetRecordTimeWithString",
    "TQ_GetProductData",
};

// Loads the library anew for each test and lets go of it through Module's destructor. A failed
// load does not stop the constructor, so each test asserts loaded() before it uses a symbol.
class LoadedLibrary : public ::testing::Test {
protected:
    LoadedLibrary() : module(QZR_MODULE_NAME) {}
    template <class F>
    F* Get(const char* name) {
        // F is a function type taken from the public header with decltype, so the call has the
        // declared signature and calling convention. The cast checks nothing: a name that belongs
        // to another function would still compile.
        return reinterpret_cast<F*>(module.Symbol(name));
    }
    Module module;
};

TEST_F(LoadedLibrary, EveryExportResolvesByItsPlainName) {
    ASSERT_TRUE(module.loaded());
    // The set drops repeats, so a name pasted twice in place of another shows as fewer than 80.
    std::set<std::string> unique(std::begin(kExports), std::end(kExports));
    EXPECT_EQ(unique.size(), 80u);
    for (const char* name : kExports) EXPECT_NE(module.Symbol(name), nullptr) << name;
    // The decorated x86 stdcall form: six 4-byte arguments make @24. Hosts that look up the plain
    // name depend on the export table not using this form.
    EXPECT_EQ(module.Symbol("_TQ_ConnectComm@24"), nullptr);
}

TEST_F(LoadedLibrary, ExportsAnswerAtTheGuard) {
    ASSERT_TRUE(module.loaded());
    auto status = Get<decltype(TQ_GetDeviceStatus)>("TQ_GetDeviceStatus");
    // The 7 is a marker: it must still be there after both refused calls, which shows that the
    // guard leaves the host's variable alone.
    int32_t value = 7;
    EXPECT_EQ(status(1, 1, &value), QZR_NOT_CONNECTED);
    // A negative slot gets the same answer as an unused one.
    EXPECT_EQ(status(-3, 1, &value), QZR_NOT_CONNECTED);
    EXPECT_EQ(value, 7);

    auto setTime = Get<decltype(TQ_SetDeviceTime)>("TQ_SetDeviceTime");
    EXPECT_EQ(setTime(1, 45292.5), QZR_NOT_CONNECTED);

    // Argument checks that come before the slot is looked at.
    auto product = Get<decltype(TQ_GetProductData)>("TQ_GetProductData");
    EXPECT_EQ(product(1, 1, nullptr), QZR_E_ARGUMENT);
    auto bell = Get<decltype(TQ_GetBellTimeWithString)>("TQ_GetBellTimeWithString");
    // A valid place for the text whose pointer is null. With it, the first call shows that this
    // argument error does not need the last argument itself to be null; the second call passes
    // null there as well.
    char* nothing = nullptr;
    EXPECT_EQ(bell(1, nullptr, &nothing), QZR_E_ARGUMENT);
    EXPECT_EQ(bell(1, nullptr, nullptr), QZR_E_ARGUMENT);

    // The list export writes an empty text even for a slot not connected.
    auto names = Get<decltype(TQ_GetAllRecFileName)>("TQ_GetAllRecFileName");
    // Filled with x beforehand, so an empty string can come only from the export's own write.
    char list[8] = "xxxxxxx";
    EXPECT_EQ(names(9, list), QZR_NOT_CONNECTED);
    EXPECT_STREQ(list, "");

    // The no-result exports are harmless on any slot.
    Get<decltype(TQ_DisConnect)>("TQ_DisConnect")(12345);
    Get<decltype(TQ_PowerOnAllDevice)>("TQ_PowerOnAllDevice")(-1);

    // Offline fallback: the walk runs on the offline device, not the guard.
    auto walk = Get<decltype(TQ_GetGeneralLogData)>("TQ_GetGeneralLogData");
    // Only the guard's answer is ruled out. What the walk itself returns on slot 0 is left open,
    // since no log has been loaded here.
    EXPECT_NE(walk(0, nullptr, nullptr, nullptr, nullptr), QZR_NOT_CONNECTED);
}

}  // namespace
