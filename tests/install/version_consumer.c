/* A host built against an installed QZRAttend through pkg-config: its
 * headers are valid C99, the version header agrees with the package, and the
 * library it loads reads a USB log file.
 *   version_consumer VERSION LOGFILE */
#include <stdio.h>
#include <string.h>

#include "qzrattend.h"
#include "qzrattend_version.h"

int main(int argc, char** argv) {
    int32_t result, count = 0;

    if (argc != 3) {
        fprintf(stderr, "usage: %s VERSION LOGFILE\n", argv[0]);
        return 2;
    }
    if (strcmp(argv[1], QZRATTEND_VERSION_STRING) != 0 ||
        QZRATTEND_VERSION_NUMBER !=
            QZRATTEND_VERSION_MAJOR * 10000 + QZRATTEND_VERSION_MINOR * 100 + QZRATTEND_VERSION_PATCH) {
        fprintf(stderr, "the headers say %s, the package %s\n", QZRATTEND_VERSION_STRING, argv[1]);
        return 1;
    }
    result = TQ_USBLoadGeneralLogDataFromFile(0, argv[2]);
    if (result != QZR_OK) {
        fprintf(stderr, "loading %s gave %d\n", argv[2], (int)result);
        return 1;
    }
    while ((result = TQ_GetGeneralLogData(0, NULL, NULL, NULL, NULL)) == QZR_OK) ++count;
    if (result != QZR_E_NO_MORE) {
        fprintf(stderr, "the walk ended with %d\n", (int)result);
        return 1;
    }
    printf("QZRAttend %s: %d records\n", QZRATTEND_VERSION_STRING, (int)count);
    return 0;
}
