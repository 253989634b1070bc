#include "common/base/worker_thread.h"

#include <windows.h>

#include <climits>

namespace pdl {

int ConcurrentProcessors() {
    if (::GetVersion() & 0x80000000u)
        return 1; // the 9x family runs one processor
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    int count = int(info.dwNumberOfProcessors);
    // A process kept to fewer processors (an affinity the user or a host set)
    // gains nothing from more threads. Looked up by name: 95 has no such call.
    typedef BOOL(WINAPI * AffinityMask)(HANDLE, PDWORD_PTR, PDWORD_PTR);
    const HMODULE kernel = ::GetModuleHandleA("kernel32.dll");
    const AffinityMask affinity = kernel ? reinterpret_cast<AffinityMask>(reinterpret_cast<void*>(
                                               ::GetProcAddress(kernel, "GetProcessAffinityMask")))
                                         : nullptr;
    DWORD_PTR process = 0, system = 0;
    if (affinity && affinity(::GetCurrentProcess(), &process, &system) && process) {
        int bits = 0;
        for (; process; process &= process - 1)
            ++bits;
        if (bits < count)
            count = bits;
    }
    return count < 1 ? 1 : count;
}

WorkerThread::~WorkerThread() {
    Join();
}

unsigned long __stdcall WorkerThread::Entry(void* self) {
    const WorkerThread* t = static_cast<const WorkerThread*>(self);
    t->run_(t->arg_);
    return 0;
}

bool WorkerThread::Start(void (*run)(void*), void* arg) {
    if (thread_)
        return false;
    run_ = run;
    arg_ = arg;
    // The default stack of the host; the work needs little of it.
    DWORD id = 0;
    thread_ = ::CreateThread(nullptr, 0, Entry, this, 0, &id);
    return thread_ != nullptr;
}

void WorkerThread::Join() {
    if (!thread_)
        return;
    // Our own thread, which ends once its work is done: nothing outside the
    // process can hold it up.
    ::WaitForSingleObject(thread_, INFINITE);
    ::CloseHandle(thread_);
    thread_ = nullptr;
}

HandoffCount::HandoffCount() : wake_(::CreateSemaphoreA(nullptr, 0, LONG_MAX, nullptr)) {}

HandoffCount::~HandoffCount() {
    if (wake_)
        ::CloseHandle(wake_);
}

void HandoffCount::Post() {
    if (count_.fetch_add(1, std::memory_order_acq_rel) < 0)
        ::ReleaseSemaphore(wake_, 1, nullptr);
}

void HandoffCount::Wait() {
    // The other thread is usually a fraction of a millisecond from posting:
    // a sleep and a wake-up are each a round trip through the system (under
    // Wine through its server, and on a loaded machine the wake-up waits for a
    // processor), so the processor is given up a while before sleeping.
    // Sleep(0) rather than SwitchToThread, which 95 lacks.
    for (int i = 0; i < kSpins; ++i) {
        if (TryWait())
            return;
        ::Sleep(0);
    }
    if (count_.fetch_sub(1, std::memory_order_acq_rel) <= 0)
        ::WaitForSingleObject(wake_, INFINITE);
}

} // namespace pdl
