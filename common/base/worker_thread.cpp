#include "common/base/worker_thread.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace pdl {

namespace {

// What the native count sleeps on.
struct Wake {
    std::mutex mutex;
    std::condition_variable cv;
    int posted = 0;
};

} // namespace

int ConcurrentProcessors() {
#if defined(__linux__)
    // The processors of this process's affinity (taskset), not of the machine.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        return n < 1 ? 1 : n;
    }
#endif
    const unsigned n = std::thread::hardware_concurrency();
    return n < 1 ? 1 : int(n);
}

WorkerThread::~WorkerThread() {
    Join();
}

bool WorkerThread::Start(void (*run)(void*), void* arg) {
    if (thread_)
        return false;
    run_ = run;
    arg_ = arg;
    try {
        thread_ = new std::thread([this] { run_(arg_); });
    } catch (const std::system_error&) {
        thread_ = nullptr;
    } catch (const std::bad_alloc&) {
        thread_ = nullptr;
    }
    return thread_ != nullptr;
}

void WorkerThread::Join() {
    if (!thread_)
        return;
    std::thread* t = static_cast<std::thread*>(thread_);
    t->join();
    delete t;
    thread_ = nullptr;
}

HandoffCount::HandoffCount() : wake_(new (std::nothrow) Wake) {}

HandoffCount::~HandoffCount() {
    delete static_cast<Wake*>(wake_);
}

void HandoffCount::Post() {
    if (count_.fetch_add(1, std::memory_order_acq_rel) < 0) {
        Wake* w = static_cast<Wake*>(wake_);
        {
            std::lock_guard<std::mutex> lock(w->mutex);
            ++w->posted;
        }
        w->cv.notify_one();
    }
}

void HandoffCount::Wait() {
    for (int i = 0; i < kSpins; ++i) { // as on Windows: a sleep costs more
        if (TryWait())
            return;
        std::this_thread::yield();
    }
    if (count_.fetch_sub(1, std::memory_order_acq_rel) <= 0) {
        Wake* w = static_cast<Wake*>(wake_);
        std::unique_lock<std::mutex> lock(w->mutex);
        w->cv.wait(lock, [w] { return w->posted > 0; });
        --w->posted;
    }
}

} // namespace pdl
