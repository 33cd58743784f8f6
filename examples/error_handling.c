/* Every export returns a result code: QZR_OK (1) for success, QZR_NOT_CONNECTED
 * (0) for a slot that is not connected, a negative code for a failure. This
 * program makes three calls that fail and names what each returned.
 *
 *   error_handling [HOST PORT [LOGFILE]]   (127.0.0.1 1 missing.txt) */
#include <stdio.h>
#include <stdlib.h>

#include "qzrattend.h"

/* The name of each result code, as in qzrattend_result.h. */
static const char* ResultName(int32_t code) {
    switch (code) {
        case QZR_OK: return "QZR_OK";
        case QZR_NOT_CONNECTED: return "QZR_NOT_CONNECTED";
        case QZR_E_DEVICE: return "QZR_E_DEVICE";
        case QZR_E_NO_CONNECTION: return "QZR_E_NO_CONNECTION";
        case QZR_E_TIMEOUT: return "QZR_E_TIMEOUT";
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
        case QZR_E_LINK_LOST: return "QZR_E_LINK_LOST";
        case QZR_E_CHECKSUM: return "QZR_E_CHECKSUM";
        case QZR_E_UNKNOWN_CMD: return "QZR_E_UNKNOWN_CMD";
        case QZR_E_PROTOCOL: return "QZR_E_PROTOCOL";
        default: return code > 0 ? "a slot" : "an unknown code";
    }
}

static void Report(const char* call, int32_t result) {
    printf("%-36s -> %s (%d)\n", call, ResultName(result), (int)result);
}

int main(int argc, char** argv) {
    const char* host = argc > 2 ? argv[1] : "127.0.0.1";
    int32_t port = argc > 2 ? (int32_t)atoi(argv[2]) : 1;
    const char* logFile = argc > 3 ? argv[3] : "missing.txt";
    int32_t slot, value = 0;

    /* A connect returns the slot (1 or more) or a failure. */
    slot = TQ_ConnectNet(host, port, 2000, 0, 0);
    Report("TQ_ConnectNet", slot);
    if (slot >= 1) TQ_DisConnect(slot);

    /* A slot that was never handed out is not connected. */
    Report("TQ_GetDeviceStatus(slot 7)", TQ_GetDeviceStatus(7, 1, &value));

    /* A file that cannot be opened is a bad argument. */
    Report("TQ_USBLoadGeneralLogDataFromFile", TQ_USBLoadGeneralLogDataFromFile(0, logFile));
    return 0;
}
