#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "scanner/plugin_database.h"

// Records finished entries in the database on a thread of its own, in the
// order they were handed in, so that a worker sends its server the next
// request while the last entry is made durable (a flush of the journal waits
// for the disk).
class CEntryRecorder {
public:
    // `callbackMutex` is held while `entryFinished` runs, so that the host's
    // callbacks never run two at once.
    CEntryRecorder(CPluginDatabase& database, std::mutex& callbackMutex,
                   std::function<void(const SPluginEntry&)> entryFinished);
    ~CEntryRecorder();
    CEntryRecorder(const CEntryRecorder&) = delete;
    CEntryRecorder& operator=(const CEntryRecorder&) = delete;

    void Record(const SPluginEntry& entry);
    // Removes the sub-plugin entries of `path` whose ids `listed` does not hold.
    void ForgetUnlistedSubPlugins(const std::string& path, const std::vector<std::string>& listed);

    // Waits until everything handed in is done; the first failure, or empty.
    std::string Finish();
    // The first failure so far, or empty.
    std::string Failure();

private:
    void Add(std::function<void()> task);
    void Run();

    CPluginDatabase& m_database;
    std::mutex& m_callbackMutex;
    std::function<void(const SPluginEntry&)> m_entryFinished;
    std::mutex m_mutex;  // guards what follows
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_tasks;
    bool m_finishing = false;
    std::string m_failure;
    std::thread m_thread;
};
