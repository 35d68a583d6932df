#include "scanner/entry_recorder.h"

CEntryRecorder::CEntryRecorder(CEntryStore& store, std::mutex& callbackMutex,
                               std::function<void(const SPluginEntry&)> entryFinished)
    : m_store(store), m_callbackMutex(callbackMutex), m_entryFinished(std::move(entryFinished)) {}

void CEntryRecorder::Add(TTask task) {
    std::lock_guard<CSlimLock> lock(m_lock);
    m_tasks.push_back(std::move(task));
    m_changed.WakeAll();
}

void CEntryRecorder::Record(SPluginEntry entry) {
    Add(std::move(entry));
}

void CEntryRecorder::ForgetUnlistedSubPlugins(const std::string& path, const std::vector<std::string>& listed) {
    Add(SForget{path, listed});
}

void CEntryRecorder::Close() {
    std::lock_guard<CSlimLock> lock(m_lock);
    m_closed = true;
    m_changed.WakeAll();
}

std::string CEntryRecorder::Failure() {
    std::lock_guard<CSlimLock> lock(m_lock);
    return m_failure;
}

void CEntryRecorder::Fail(const std::string& failure) {
    std::lock_guard<CSlimLock> lock(m_lock);
    if (m_failure.empty()) {
        m_failure = failure;
    }
}

std::string CEntryRecorder::Run() {
    std::vector<TTask> batch;
    std::unique_lock<CSlimLock> lock(m_lock);
    for (;;) {
        m_changed.Wait(m_lock, [&] { return !m_tasks.empty() || m_closed; });
        if (m_tasks.empty()) {
            return m_failure;
        }
        batch.swap(m_tasks);
        lock.unlock();
        Do(batch);
        batch.clear();
        lock.lock();
    }
}

// Writes the batch in its order, then one flush for all of its entries.
void CEntryRecorder::Do(std::vector<TTask>& batch) {
    std::vector<const SPluginEntry*> appended;
    for (const TTask& task : batch) {
        if (const SForget* forget = std::get_if<SForget>(&task)) {
            m_store.RemoveUnlistedSubPlugins(forget->path, forget->listed);
            continue;
        }
        const SPluginEntry& entry = std::get<SPluginEntry>(task);
        std::string error;
        if (m_store.Append(entry, &error)) {
            appended.push_back(&entry);
        } else {
            Fail(error);
        }
    }
    if (appended.empty()) {
        return;
    }
    std::string error;
    if (!m_store.FlushJournal(&error)) {
        Fail(error);
        return;
    }
    if (m_entryFinished) {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        for (const SPluginEntry* entry : appended) {
            m_entryFinished(*entry);
        }
    }
}
