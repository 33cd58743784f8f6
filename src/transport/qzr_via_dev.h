// The transport object that each device object embeds. It owns one link at a
// time and passes every call to it unchanged.
#pragma once

#include <cstdint>
#include <string>

#include "transport/link.h"

namespace qzr {

class CQZRViaDev {
public:
    explicit CQZRViaDev(const char* text = nullptr);
    ~CQZRViaDev();
    CQZRViaDev(const CQZRViaDev&) = delete;
    CQZRViaDev& operator=(const CQZRViaDev&) = delete;

    int32_t QV_ConnectComm(int32_t machineNumber, int32_t commParam1, int32_t commParam2, const char* commText,
                           int32_t commParam3);
    int32_t QV_ConnectNet(const char* netAddress, int32_t netParam1, int32_t linkType, int32_t netParam2);
    int32_t QV_ConnectUMS(int32_t machineNumber);
    int32_t QV_ConnectUSB(int32_t machineNumber);
    // Never throws: it runs on every disconnect path, destructors included.
    void QV_DisConnect() noexcept;
    int32_t QV_SendCommandToTQ(int32_t machineNumber, int32_t command, uint32_t param, uint16_t* reply1,
                               uint32_t* reply2, int32_t timeoutMs);
    int32_t QV_ReadDataFromTQ(int32_t machineNumber, int32_t command, uint8_t* buffer, int32_t length, uint32_t param,
                              uint16_t* reply1, uint32_t* reply2, int32_t timeoutMs, void* window);
    int32_t QV_WriteDataToTQ(int32_t machineNumber, int32_t command, const uint8_t* buffer, int32_t length,
                             uint32_t param, uint16_t* reply1, uint32_t* reply2, int32_t timeoutMs, void* window);
    void QV_PowerOnAllDevice();
    int32_t QV_PowerOffDevice(int32_t machineNumber, int32_t command);

    // Not a transport operation of the terminals: which system device the
    // current link uses, so that a removal can be matched to its slot.
    std::string DeviceName() const;

private:
    int32_t Connect(const transport::ConnectTarget& target);
    void DropLink();

    transport::Link link_;
};

}  // namespace qzr
