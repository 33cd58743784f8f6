/* The public headers as a C99 host sees them: they compile as C, and their
 * result-code helpers give the same answers there as in C++. */
#include "qzrattend.h"

const char* qzr_c_result_name(int32_t code) { return QZR_ResultName(code); }
const char* qzr_c_result_text(int32_t code) { return QZR_ResultText(code); }
