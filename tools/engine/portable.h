// What the tool needs of the system that POSIX and Windows name apart. Only
// the tool's own file and clock calls go through here; the terminal's are
// the library's.
#pragma once

#include <fcntl.h>

#include <ctime>

#ifdef _WIN32
#include <io.h>
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#define O_CLOEXEC 0
#define O_NOCTTY 0
#define O_NOFOLLOW 0
#ifndef X_OK
#define X_OK 0
#endif
#else
#include <unistd.h>
#define O_BINARY 0
#endif

namespace qzr::cli {

inline bool LocalFields(std::time_t at, std::tm& out) {
#ifdef _WIN32
    return localtime_s(&out, &at) == 0;
#else
    return localtime_r(&at, &out) != nullptr;
#endif
}

inline bool UtcFields(std::time_t at, std::tm& out) {
#ifdef _WIN32
    return gmtime_s(&out, &at) == 0;
#else
    return gmtime_r(&at, &out) != nullptr;
#endif
}

// The moment that UTC fields name.
inline std::time_t FromUtcFields(std::tm& fields) {
#ifdef _WIN32
    return _mkgmtime(&fields);
#else
    return timegm(&fields);
#endif
}

}  // namespace qzr::cli
