/* Lists the attendance records of a log file that a terminal wrote to a USB
 * disk. No terminal is needed: a slot that is not connected (0 here) reads
 * the file into the library's offline device.
 *
 *   usb_log_file GLog.txt */
#include <stdio.h>

#include "ole_date.h"
#include "qzrattend.h"

int main(int argc, char** argv) {
    int32_t result, enroll, verify, attend, count = 0;
    double when;
    struct CalendarTime t;

    if (argc != 2) {
        fprintf(stderr, "usage: %s LOGFILE\n", argv[0]);
        return 2;
    }
    result = TQ_USBLoadGeneralLogDataFromFile(0, argv[1]);
    if (result != QZR_OK) {
        fprintf(stderr, "%s: cannot load %s (result %d)\n", argv[0], argv[1], (int)result);
        return 1;
    }
    /* Every record, then QZR_E_NO_MORE. */
    while ((result = TQ_GetGeneralLogData(0, &enroll, &verify, &attend, &when)) == QZR_OK) {
        t = SplitOleDate(when);
        printf("%04d-%02d-%02d %02d:%02d:%02d  user %d  verify %d  attend %d\n", t.year, t.month, t.day, t.hour,
               t.minute, t.second, (int)enroll, (int)verify, (int)attend);
        ++count;
    }
    if (result != QZR_E_NO_MORE) {
        fprintf(stderr, "%s: reading record %d failed (result %d)\n", argv[0], (int)count + 1, (int)result);
        return 1;
    }
    printf("%d records\n", (int)count);
    return 0;
}
