#pragma once

#include <windows.h>

// A lock and a condition for the threads of one process, on the system's
// slim reader/writer lock and condition variable. Waking and waiting on them
// stays inside the process (the C++ library's mutex and condition variable
// wait on kernel semaphores here), which matters where a worker hands over
// every entry it finishes.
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
    void WakeAll() { WakeAllConditionVariable(&m_condition); }

private:
    CONDITION_VARIABLE m_condition = CONDITION_VARIABLE_INIT;
};
