// The USB enrollment file: read and walked, or built backup by backup and
// written.
#pragma once

#include <cstdint>

namespace qzr {
class CAttendDevice;
class TextResult;

namespace usbfile {
int32_t USBReadAllEnrollDataFromFile(CAttendDevice& d, const char* fileName);
int32_t USBReadAllEnrollDataCount(CAttendDevice& d, int32_t* entryCount);
int32_t USBGetOneEnrollData(CAttendDevice& d, int32_t* enrollNumber, int32_t* backupNumber, uint8_t* enrollData,
                            int32_t* enrollValue, TextResult& userText);
// `data` receives the entry's data as hex or decimal text.
int32_t USBGetOneEnrollDataWithString(CAttendDevice& d, int32_t* enrollNumber, int32_t* backupNumber, TextResult& data,
                                      TextResult& userText);
int32_t USBSetOneEnrollData(CAttendDevice& d, int32_t enrollNumber, int32_t backupNumber, const uint8_t* enrollData,
                            int32_t enrollValue, const char* userText);
int32_t USBSetOneEnrollDataWithString(CAttendDevice& d, int32_t enrollNumber, int32_t backupNumber, const char* text,
                                      const char* userText);
int32_t USBWriteAllEnrollDataToFile(CAttendDevice& d, const char* fileName);
}  // namespace usbfile
}  // namespace qzr
