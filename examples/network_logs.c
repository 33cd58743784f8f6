/* Downloads a terminal's attendance log over TCP/IP and lists it, without
 * marking anything read: a later download still sees every record.
 *
 *   network_logs HOST [PORT [PASSWORD]]     (port 5005, password 0) */
#include <stdio.h>
#include <stdlib.h>

#include "ole_date.h"
#include "qzrattend.h"

int main(int argc, char** argv) {
    const char* host;
    int32_t port = 5005, password = 0, slot, result, enroll, verify, attend, count = 0;
    double when;
    struct CalendarTime t;

    if (argc < 2 || argc > 4) {
        fprintf(stderr, "usage: %s HOST [PORT [PASSWORD]]\n", argv[0]);
        return 2;
    }
    host = argv[1];
    if (argc > 2) port = (int32_t)atoi(argv[2]);
    if (argc > 3) password = (int32_t)atoi(argv[3]);

    /* A slot of 1 or more names the connection in every later call. */
    slot = TQ_ConnectNet(host, port, 5000, password, 0);
    if (slot < 1) {
        fprintf(stderr, "%s: cannot connect to %s:%d (result %d)\n", argv[0], host, (int)port, (int)slot);
        return 1;
    }
    /* 0: every record, and nothing marked read. */
    result = TQ_LoadGeneralLogData(slot, 0);
    if (result == QZR_OK) {
        while ((result = TQ_GetGeneralLogData(slot, &enroll, &verify, &attend, &when)) == QZR_OK) {
            t = SplitOleDate(when);
            printf("%04d-%02d-%02d %02d:%02d:%02d  user %d  verify %d  attend %d\n", t.year, t.month, t.day, t.hour,
                   t.minute, t.second, (int)enroll, (int)verify, (int)attend);
            ++count;
        }
        if (result == QZR_E_NO_MORE) result = QZR_OK;
    } else if (result == QZR_E_EMPTY) {
        result = QZR_OK; /* an empty log is no failure */
    }
    TQ_DisConnect(slot);
    if (result != QZR_OK) {
        fprintf(stderr, "%s: downloading the log failed (result %d)\n", argv[0], (int)result);
        return 1;
    }
    printf("%d records\n", (int)count);
    return 0;
}
