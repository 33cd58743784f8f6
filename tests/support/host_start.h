// What a test program does first so that it runs as the usual hosts do.
// Include it in the one file of a program that defines main.
#pragma once

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <float.h>

#include <atomic>

namespace qzr::test::start {
inline std::atomic<int> g_threadsStarted{0};

inline void NTAPI OnThreadEvent(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_THREAD_ATTACH) g_threadsStarted.fetch_add(1);
}
}  // namespace qzr::test::start

// A TLS callback: the system runs it in every new thread once the thread has
// attached, before the thread's own function.
extern "C" __attribute__((used, section(".CRT$XLQ"))) const PIMAGE_TLS_CALLBACK qzr_test_thread_event =
    qzr::test::start::OnThreadEvent;
#endif

namespace qzr::test {

// After InitGoogleTest.
inline void StartLikeAHost() {
#ifdef _WIN32
#if defined(__i386__)
    // MinGW's start-up sets the x87 unit to 64-bit precision; programs of the
    // usual compilers run at 53, and dates come out 1 ulp apart otherwise.
    _controlfp(_PC_53, _MCW_PC);
#endif
    // GoogleTest starts a watcher thread at a thread's first thread-local
    // (the first SCOPED_TRACE, say). On x86, wine faults in the start of a
    // thread that is still starting when the process exits. The main
    // thread's watcher starts here, and the program goes on once it runs.
    const int before = start::g_threadsStarted.load();
    { SCOPED_TRACE("start"); }
    for (int waited = 0; start::g_threadsStarted.load() == before && waited < 10000; ++waited) Sleep(1);
#endif
}

}  // namespace qzr::test
