/* Every export returns a result code: QZR_OK (1) for success, QZR_NOT_CONNECTED
 * (0) for a slot that is not connected, a negative code for a failure. This
 * program makes three calls that fail and names what each returned, with
 * the header's own name and meaning of each code.
 *
 *   error_handling [HOST PORT [LOGFILE]]   (127.0.0.1 1 missing.txt) */
#include <stdio.h>
#include <stdlib.h>

#include "qzrattend.h"

/* QZR_ResultName and QZR_ResultText come with qzrattend_result.h. */
static void Report(const char* call, int32_t result) {
    const char* name = QZR_ResultName(result);
    if (result > QZR_OK) {
        printf("%-36s -> slot %d\n", call, (int)result);
        return;
    }
    printf("%-36s -> %s (%d): %s\n", call, name ? name : "an unknown code", (int)result, QZR_ResultText(result));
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
