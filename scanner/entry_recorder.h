#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "scanner/entry_store.h"
#include "host/slim_lock.h"

// Records finished entries in the store, in the order they were handed in,
// on the thread that runs Run, so that a worker sends its server the next
// request while the last entry is made durable (a flush of the journal waits
// for the disk). Entries handed in while a flush runs are written after it
// and flushed together, by one flush, so that the disk never holds the
// workers up, however fast the plug-ins are. An entry counts as recorded, and
// `entryFinished` is called for it, only once its flush is done.
class CEntryRecorder {
public:
    // `callbackMutex` is held while `entryFinished` runs, so that the host's
    // callbacks never run two at once.
    CEntryRecorder(CEntryStore& store, std::mutex& callbackMutex,
                   std::function<void(const SPluginEntry&)> entryFinished);
    CEntryRecorder(const CEntryRecorder&) = delete;
    CEntryRecorder& operator=(const CEntryRecorder&) = delete;

    // From any thread.
    void Record(SPluginEntry entry);
    // Removes the sub-plugin entries of `path` whose ids `listed` does not hold.
    void ForgetUnlistedSubPlugins(const std::string& path, const std::vector<std::string>& listed);
    // Nothing more will be handed in.
    void Close();

    // Records what is handed in until Close was called and all of it is done;
    // the first failure, or empty.
    std::string Run();
    // The first failure so far, or empty.
    std::string Failure();

private:
    struct SForget {
        std::string path;
        std::vector<std::string> listed;
    };
    typedef std::variant<SPluginEntry, SForget> TTask;

    void Add(TTask task);
    void Do(std::vector<TTask>& batch);
    void Fail(const std::string& failure);

    CEntryStore& m_store;
    std::mutex& m_callbackMutex;
    std::function<void(const SPluginEntry&)> m_entryFinished;
    CSlimLock m_lock;  // guards what follows
    CSlimCondition m_changed;
    std::vector<TTask> m_tasks;
    bool m_closed = false;
    std::string m_failure;
};
