#include "log_walk.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include <fmt/format.h>

#include "errors.h"
#include "local_file.h"
#include "ole_date.h"
#include "portable.h"
#include "qzrattend.h"
#include "session.h"
#include "usbfile/usb_log_parser.h"

namespace qzr::cli {

std::vector<Column> LogColumns(LogKind kind) {
    if (kind == LogKind::General) return {{"enroll", 8}, {"verify", 0}, {"attend", 0}, {"time", 25}};
    return {{"manager", 8}, {"enroll", 8}, {"operation", 0}, {"verify", 0}, {"time", 25}};
}

Row LogRow(LogKind kind, const LogRecord& r) {
    if (kind == LogKind::General) return {int64_t{r.enroll}, int64_t{r.verify}, int64_t{r.attend}, ShownTime(r.time)};
    return {int64_t{r.manager}, int64_t{r.enroll}, int64_t{r.operation}, int64_t{r.verify}, ShownTime(r.time)};
}

LogKind LoadUsbLogFile(const std::string& path) {
    // The loads tell a file of the other kind by its header marker; so does
    // a file that is no log at all.
    int32_t result = TQ_USBLoadGeneralLogDataFromFile(kOfflineSlot, path.c_str());
    if (result == QZR_OK) return LogKind::General;
    if (result == QZR_E_NO_MEMORY) {
        result = TQ_USBLoadSuperLogDataFromFile(kOfflineSlot, path.c_str());
        if (result == QZR_OK) return LogKind::Super;
    }
    switch (result) {
        case QZR_E_ARGUMENT:
            Fail(result, fmt::format("cannot read {}", path),
                 WhyNotReadable(path, "does another program hold it open?"));
        case QZR_E_BAD_DATA: Fail(result, fmt::format("reading {} failed", path), "is the disk still there?");
        case QZR_E_NO_MEMORY:
            Fail(result, fmt::format("{} is not a USB log file", path),
                 "give a log file that a terminal wrote, plain or scrambled");
        default: Fail(result, fmt::format("loading {} failed", path));
    }
}

CutTail FindCutTail(const std::string& path, LogKind kind) {
    CutTail tail;
    const int fd = OpenRegularFile(path);
    if (fd < 0) return tail;
    // The text ends at its first NUL; a scrambled file is told by its first
    // byte, as the library tells it.
    bool first = true, scrambled = false, ended = false;
    uint8_t previous = 0;
    int64_t offset = 0, lineStart = 0;
    std::string last;  // the line after the last CR LF, as far as it matters
    uint8_t buffer[65536];
    while (!ended) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n && !ended; ++i, ++offset) {
            uint8_t c = buffer[i];
            if (first) {
                const int lower = std::tolower(c);
                scrambled = lower != 'n' && lower != 'o';
                first = false;
            }
            if (scrambled) c ^= usbfile::kScrambleByte;
            if (c == 0) {
                ended = true;
                break;
            }
            if (c == '\n' && previous == '\r') {
                last.clear();
                lineStart = offset + 1;
            } else if (last.size() < 4096) {
                last.push_back(static_cast<char>(c));
            }
            previous = c;
        }
    }
    close(fd);
    // A whole record has its line number, its fields and six for the time.
    const int whole = kind == LogKind::General ? 10 : 11;
    int numbers = 0;
    bool inNumber = false;
    for (char c : last) {
        const bool digit = c >= '0' && c <= '9';
        if (digit && !inNumber) ++numbers;
        inNumber = digit;
    }
    if (offset > lineStart && numbers < whole) {
        tail.keep = lineStart;
        tail.cut = offset - lineStart;
    }
    return tail;
}

bool LoadUsbLogFileUpTo(const std::string& path, LogKind kind, int64_t keep) {
    const int from = OpenRegularFile(path);
    if (from < 0) return false;
#ifdef _WIN32
    // A temporary file of its own, by name, gone when the load is done.
    char folder[MAX_PATH] = {}, name[MAX_PATH] = {};
    const bool named = GetTempPathA(sizeof folder, folder) > 0 && GetTempFileNameA(folder, "qzr", 0, name) != 0;
    const int to = named ? _open(name, _O_WRONLY | _O_TRUNC | _O_BINARY) : -1;
#else
    const char* temp = std::getenv("TMPDIR");
    const int to = open(temp && *temp ? temp : "/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // The library opens files by name; the copy has none but this one.
    const std::string name = "/proc/self/fd/" + std::to_string(to);
#endif
    bool copied = to >= 0;
    uint8_t buffer[65536];
    for (int64_t left = keep; copied && left > 0;) {
        const auto n = read(from, buffer, static_cast<unsigned>(std::min<int64_t>(left, sizeof buffer)));
        if (n < 0 && errno == EINTR) continue;
        copied = n > 0 && write(to, buffer, static_cast<unsigned>(n)) == n;
        left -= n;
    }
    close(from);
#ifdef _WIN32
    if (to >= 0) close(to);
#endif
    const std::string file = name;
    const bool loaded =
        copied && (kind == LogKind::General ? TQ_USBLoadGeneralLogDataFromFile(kOfflineSlot, file.c_str())
                                            : TQ_USBLoadSuperLogDataFromFile(kOfflineSlot, file.c_str())) == QZR_OK;
#ifdef _WIN32
    if (named) DeleteFileA(name);
#else
    if (to >= 0) close(to);
#endif
    return loaded;
}

}  // namespace qzr::cli
