#pragma once

#include <windows.h>

#include <chrono>

// A lock and a condition for the threads of one process, on the system's
// slim reader/writer lock and condition variable. Waking and waiting on them
// stays inside the process (the C++ library's mutex and condition variable
// wait on kernel semaphores here), which matters where a thread hands over
// every chunk of output or every finished entry.
class CSlimLock {
public:
    CSlimLock() = default;
    CSlimLock(const CSlimLock&) = delete;
    CSlimLock& operator=(const CSlimLock&) = delete;

    void lock() { AcquireSRWLockExclusive(&m_lock); }
    void unlock() { ReleaseSRWLockExclusive(&m_lock); }
    SRWLOCK* Native() { return &m_lock; }

private:
    SRWLOCK m_lock = SRWLOCK_INIT;
};

class CSlimCondition {
public:
    typedef std::chrono::steady_clock TClock;

    CSlimCondition() = default;
    CSlimCondition(const CSlimCondition&) = delete;
    CSlimCondition& operator=(const CSlimCondition&) = delete;

    // With `lock` held: waits until `done` is true.
    template <typename Done>
    void Wait(CSlimLock& lock, Done done) {
        while (!done()) {
            SleepConditionVariableSRW(&m_condition, lock.Native(), INFINITE, 0);
        }
    }

    // With `lock` held: waits until `done` is true or `deadline` has passed;
    // what `done` says last.
    template <typename Done>
    bool WaitUntil(CSlimLock& lock, TClock::time_point deadline, Done done) {
        while (!done()) {
            const TClock::time_point now = TClock::now();
            if (now >= deadline) {
                return false;
            }
            // Rounded up, so that a wake-up never comes before the deadline.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                              std::chrono::milliseconds(1);
            SleepConditionVariableSRW(&m_condition, lock.Native(), static_cast<DWORD>(left.count()), 0);
        }
        return true;
    }

    template <typename Done>
    bool WaitFor(CSlimLock& lock, DWORD milliseconds, Done done) {
        return WaitUntil(lock, TClock::now() + std::chrono::milliseconds(milliseconds), done);
    }

    void WakeAll() { WakeAllConditionVariable(&m_condition); }

private:
    CONDITION_VARIABLE m_condition = CONDITION_VARIABLE_INIT;
};
