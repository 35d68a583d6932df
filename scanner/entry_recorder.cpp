#include "scanner/entry_recorder.h"

#include <set>

CEntryRecorder::CEntryRecorder(CPluginDatabase& database, std::mutex& callbackMutex,
                               std::function<void(const SPluginEntry&)> entryFinished)
    : m_database(database),
      m_callbackMutex(callbackMutex),
      m_entryFinished(entryFinished),
      m_thread(&CEntryRecorder::Run, this) {}

CEntryRecorder::~CEntryRecorder() {
    Finish();
}

void CEntryRecorder::Add(std::function<void()> task) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tasks.push_back(std::move(task));
    m_changed.notify_all();
}

void CEntryRecorder::Record(const SPluginEntry& entry) {
    Add([this, entry] {
        std::string error;
        if (!m_database.Record(entry, &error)) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_failure.empty()) {
                m_failure = error;
            }
            return;
        }
        if (m_entryFinished) {
            std::lock_guard<std::mutex> lock(m_callbackMutex);
            m_entryFinished(entry);
        }
    });
}

void CEntryRecorder::ForgetUnlistedSubPlugins(const std::string& path, const std::vector<std::string>& listed) {
    Add([this, path, listed] {
        const std::set<std::string> kept(listed.begin(), listed.end());
        m_database.RemoveIf([&](const SPluginEntry& entry) {
            return !entry.shellId.empty() && entry.path == path && !kept.count(entry.shellId);
        });
    });
}

std::string CEntryRecorder::Failure() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failure;
}

std::string CEntryRecorder::Finish() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_finishing = true;
        m_changed.notify_all();
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failure;
}

void CEntryRecorder::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return !m_tasks.empty() || m_finishing; });
        if (m_tasks.empty()) {
            return;
        }
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        lock.unlock();
        task();
        lock.lock();
    }
}
