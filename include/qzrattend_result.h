/* Result codes of every QZRAttend export. One name per code, one meaning per
 * name; the library's own code refers only to these names. */
#ifndef QZRATTEND_RESULT_H
#define QZRATTEND_RESULT_H

/* Success. */
#define QZR_OK 1
/* The slot is not a connected slot, no memory for a new slot, or (access
 * control) the terminal has no access-control functions. */
#define QZR_NOT_CONNECTED 0
/* The terminal reported an error number that has no code of its own. */
#define QZR_E_DEVICE (-1)
/* The transport did not open the connection, or the terminal did not report
 * the log record format. */
#define QZR_E_NO_CONNECTION (-2)
/* Data from the terminal or from a file failed a length, marker or checksum
 * check. */
#define QZR_E_BAD_DATA (-4)
/* An argument is null or out of range; a USB-disk file cannot be opened (or a
 * USB log file is empty); or terminal error number 3. */
#define QZR_E_ARGUMENT (-5)
/* The terminal refused a data write; or the recorded-file list read failed. */
#define QZR_E_WRITE_REFUSED (-6)
/* No further record to walk; or the USB enrollment table is full. */
#define QZR_E_NO_MORE (-7)
/* Nothing to download or write: zero entries. */
#define QZR_E_EMPTY (-8)
/* No memory for the download buffer, a download into it failed, or a USB log
 * file gave no record. */
#define QZR_E_NO_MEMORY (-9)
/* Terminal error numbers 1, 2, 6 and 9. */
#define QZR_E_DEVICE_1 (-11)
#define QZR_E_DEVICE_2 (-12)
#define QZR_E_DEVICE_6 (-14)
#define QZR_E_DEVICE_9 (-15)

/* Codes that the transport itself returns; they pass through unchanged. They
 * lie apart from the library's own codes. */
#define QZR_E_TIMEOUT (-3)      /* no answer within the deadline */
#define QZR_E_LINK_LOST (-20)   /* the link dropped during the call */
#define QZR_E_CHECKSUM (-21)    /* frames kept failing their checksum */
#define QZR_E_UNKNOWN_CMD (-22) /* the terminal does not know the command */
#define QZR_E_PROTOCOL (-23)    /* an answer that breaks the framing rules */

#endif
