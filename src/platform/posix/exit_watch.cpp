#include <semaphore.h>

#include <atomic>
#include <new>

#include "platform/module.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// The C library's own registration, for a handler that belongs to no module.
extern "C" int __cxa_atexit(void (*)(void*), void*, void*);

namespace qzr::platform {
namespace {
std::atomic<sem_t*> g_exitMark{nullptr};
}

void WatchProcessExit() {
    // The handler is the C library's sem_post on a mark that is never freed,
    // so that it stays sound at exit after the module has been unloaded; a
    // handler of ours would then point into unmapped code. One mark per load.
    auto* mark = new (std::nothrow) sem_t;
    if (!mark) return;
    if (sem_init(mark, 0, 0) != 0) {
        delete mark;
        return;
    }
    auto post = reinterpret_cast<void (*)(void*)>(reinterpret_cast<void (*)()>(&sem_post));
#if defined(__SANITIZE_ADDRESS__)
    // Only the C library's list of exit handlers holds it after an unload.
    __lsan_ignore_object(mark);
#endif
    // The mark stands in for the module handle: no module has it, so no
    // unload runs the handler, and only the exit does (a null handle would
    // do as much, but ThreadSanitizer then calls it without its argument).
    if (__cxa_atexit(post, mark, mark) != 0) return;
    g_exitMark.store(mark);
}

bool ProcessExiting() {
    sem_t* mark = g_exitMark.load();
    int value = 0;
    return mark && sem_getvalue(mark, &value) == 0 && value > 0;
}

}  // namespace qzr::platform
