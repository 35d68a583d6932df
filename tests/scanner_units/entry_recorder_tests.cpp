// The entry recorder against a store whose flushes the test holds: entries
// that finish while a flush runs share the next one, and an entry counts as
// recorded only once a flush that covers it is done.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "entry_samples.h"
#include "scanner/entry_recorder.h"

namespace {

std::string Request(int index) {
    return "C:\\Plugins\\" + std::to_string(index) + ".dll";
}

// Keeps entries in memory; each flush waits until the test lets it through.
class CHeldStore : public CEntryStore {
public:
    bool Append(const SPluginEntry& entry, std::string* error) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries[entry.request] = entry;
        if (entry.request == m_unwritable) {
            *error = "cannot write " + entry.request;
            return false;
        }
        ++m_appended;
        return true;
    }

    bool FlushJournal(std::string* error) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_flushing = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_passes > 0; });
        --m_passes;
        m_flushing = false;
        m_flushes.push_back(m_appended);
        if (m_flushFails) {
            *error = "the disk is full";
            return false;
        }
        m_durable = m_appended;
        return true;
    }

    void RemoveUnlistedSubPlugins(const std::string& path, const std::vector<std::string>& listed) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto at = m_entries.begin(); at != m_entries.end();) {
            const bool unlisted = at->second.path == path && !at->second.shellId.empty() &&
                                  std::find(listed.begin(), listed.end(), at->second.shellId) == listed.end();
            at = unlisted ? m_entries.erase(at) : std::next(at);
        }
    }

    // Waits until a flush has started and waits to be let through.
    void AwaitFlush() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_flushing; });
    }

    void LetFlushesThrough(int count) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_passes += count;
        m_changed.notify_all();
    }

    void FailFlushes() { m_flushFails = true; }
    void RefuseToWrite(const std::string& request) { m_unwritable = request; }

    // Lines appended at each flush so far.
    std::vector<int> Flushes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_flushes;
    }
    int Durable() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_durable;
    }
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> requests;
        for (const auto& entry : m_entries) {
            requests.push_back(entry.first);
        }
        return requests;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, SPluginEntry> m_entries;
    int m_appended = 0;
    int m_durable = 0;  // lines a flush that succeeded has covered
    int m_passes = 0;
    bool m_flushing = false;
    bool m_flushFails = false;
    std::string m_unwritable;
    std::vector<int> m_flushes;
};

// A recorder running on a thread of its own, as a scan's calling thread runs it.
struct SRecording {
    CHeldStore store;
    std::mutex callbackMutex;
    std::vector<std::string> finished;
    std::vector<int> durableWhenFinished;  // the store's durable lines at each entryFinished
    CEntryRecorder recorder{store, callbackMutex, [this](const SPluginEntry& entry) {
                                finished.push_back(entry.request);
                                durableWhenFinished.push_back(store.Durable());
                            }};
    std::string failure;
    std::thread thread{[this] { failure = recorder.Run(); }};

    std::string Finish() {
        recorder.Close();
        thread.join();
        return failure;
    }
};

TEST(EntryRecorder, EntriesFinishedDuringAFlushShareTheNextOne) {
    SRecording recording;
    recording.recorder.Record(SampleEntry(EStatus::Ok, Request(0)));
    recording.store.AwaitFlush();
    for (int i = 1; i <= 3; ++i) {
        recording.recorder.Record(SampleEntry(EStatus::Ok, Request(i)));
    }
    EXPECT_TRUE(recording.finished.empty()) << "reported before its flush was done";
    recording.store.LetFlushesThrough(2);
    EXPECT_EQ("", recording.Finish());

    // One flush for the first entry, one for the three that came during it.
    EXPECT_EQ((std::vector<int>{1, 4}), recording.store.Flushes());
    EXPECT_EQ((std::vector<std::string>{Request(0), Request(1), Request(2), Request(3)}), recording.finished);
    EXPECT_EQ((std::vector<int>{1, 4, 4, 4}), recording.durableWhenFinished);
}

TEST(EntryRecorder, SubPluginsNoLongerListedAreForgottenInTurn) {
    SRecording recording;
    const std::string shell = "C:\\Plugins\\Bundle.dll";
    recording.recorder.Record(SampleEntry(EStatus::Ok, shell, "00000001"));
    recording.recorder.Record(SampleEntry(EStatus::Ok, shell, "00000002"));
    recording.recorder.ForgetUnlistedSubPlugins(shell, {"00000002"});
    // Recorded after the forgetting: kept, whatever the list said.
    recording.recorder.Record(SampleEntry(EStatus::Ok, shell, "00000003"));
    recording.store.LetFlushesThrough(3);
    EXPECT_EQ("", recording.Finish());
    EXPECT_EQ((std::vector<std::string>{shell + ">00000002", shell + ">00000003"}), recording.store.Requests());
}

TEST(EntryRecorder, WhatIsNotOnTheDiskIsNeverReportedRecorded) {
    {
        SRecording recording;
        recording.store.FailFlushes();
        recording.recorder.Record(SampleEntry(EStatus::Ok, Request(0)));
        recording.recorder.Record(SampleEntry(EStatus::Ok, Request(1)));
        recording.store.LetFlushesThrough(2);
        EXPECT_EQ("the disk is full", recording.Finish());
        EXPECT_EQ("the disk is full", recording.recorder.Failure());
        EXPECT_TRUE(recording.finished.empty());
    }
    {
        // The entry whose line could not be written stays in memory,
        // unreported; the others are flushed and reported.
        SRecording recording;
        recording.store.RefuseToWrite(Request(1));
        recording.recorder.Record(SampleEntry(EStatus::Ok, Request(0)));
        recording.store.AwaitFlush();
        recording.recorder.Record(SampleEntry(EStatus::Ok, Request(1)));
        recording.recorder.Record(SampleEntry(EStatus::Ok, Request(2)));
        recording.store.LetFlushesThrough(2);
        EXPECT_EQ("cannot write " + Request(1), recording.Finish());
        EXPECT_EQ((std::vector<std::string>{Request(0), Request(2)}), recording.finished);
        EXPECT_EQ((std::vector<std::string>{Request(0), Request(1), Request(2)}), recording.store.Requests());
    }
}

}  // namespace
