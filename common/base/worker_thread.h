// A second thread for one call's work, and the counts two threads hand work
// over with. The call that starts the thread joins it before it returns, on
// every path: nothing is left running inside the host process. Pure
// declaration; one definition per platform (worker_thread.cpp: the C++
// library's threads; worker_thread_win.cpp: CreateThread and semaphores, which
// every Windows from 95 on has).
#pragma once

#include <atomic>

namespace pdl {

// How many processors this process's threads may run on at once: 1 on the
// Windows 9x family (one processor), else the processors of its affinity.
int ConcurrentProcessors();

class WorkerThread {
public:
    WorkerThread() = default;
    ~WorkerThread(); // joins
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Runs run(arg) on a new thread; false when none could be made (run is
    // then never called).
    bool Start(void (*run)(void*), void* arg);
    // Waits until the thread has ended; at once when none runs.
    void Join();

private:
    void (*run_)(void*) = nullptr;
    void* arg_ = nullptr;
    void* thread_ = nullptr;
#if defined(_WIN32)
    static unsigned long __stdcall Entry(void* self);
#endif
};

// A count one thread raises and another takes from, sleeping while it is 0
// (after giving up the processor a bounded number of times). The system is
// called only when a taker sleeps or must be woken. Everything the raiser
// wrote before Post is seen by the taker after Wait.
class HandoffCount {
public:
    HandoffCount();
    ~HandoffCount();
    HandoffCount(const HandoffCount&) = delete;
    HandoffCount& operator=(const HandoffCount&) = delete;

    // False when the system refused what the count needs: do not use it then.
    bool Ready() const { return wake_ != nullptr; }
    void Post();
    void Wait();
    // Takes from the count without sleeping; false when it is 0.
    bool TryWait() {
        int c = count_.load(std::memory_order_acquire);
        while (c > 0)
            if (count_.compare_exchange_weak(c, c - 1, std::memory_order_acq_rel))
                return true;
        return false;
    }

private:
    static constexpr int kSpins = 1000; // about a millisecond when nothing else runs
    std::atomic<int> count_{0};         // below 0: that many takers sleep
    void* wake_ = nullptr;
};

} // namespace pdl
