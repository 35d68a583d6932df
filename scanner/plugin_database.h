#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "scanner/entry_store.h"
#include "scanner/plugin_entry.h"

// The plug-in database: one pretty-printed UTF-8 JSON file
// {"formatVersion": 2, "plugins": [...]}, and beside it a journal
// (FILE + ".journal") to which every recorded entry is appended and flushed at
// once, so that nothing finished is lost when the process is killed. Loading
// merges the journal; saving replaces the file atomically and then drops the
// journal. Writing stays linear in the number of entries.
//
// Threads: every method takes the database's own lock, so workers may call
// Record at the same time as each other and as Find, Count or Ordered; the
// wait for the disk holds only the journal's lock, so that readers go on
// meanwhile. A pointer handed out by Find or Ordered stays valid until its
// request is recorded again, removed, or the database is loaded again.
class CPluginDatabase : public CEntryStore {
public:
    explicit CPluginDatabase(const std::wstring& file);
    ~CPluginDatabase();
    CPluginDatabase(const CPluginDatabase&) = delete;
    CPluginDatabase& operator=(const CPluginDatabase&) = delete;

    // A missing file is an empty database. A version-1 file loads (its entries
    // are VST 2.x) and is saved as version 2. False, with a message naming the
    // file and the parse error, when the file or the journal cannot be read or
    // the file's format version is one this program does not know;
    // the files are then left as they are: Record keeps entries in memory only
    // and Save refuses to replace the file.
    // A journal's last line without its line feed was cut short by a kill and
    // is left out.
    bool Load(std::string* error);

    // Puts the entry in place of the one with the same request and makes it
    // durable in the journal: Append and FlushJournal in one. False when the
    // journal cannot be written; the entry is then kept in memory only, for
    // the next Save.
    bool Record(const SPluginEntry& entry, std::string* error);

    // Record in two steps, so that one flush serves many entries: Append puts
    // the entry in place and writes its line to the journal, which a killed
    // process cannot undo; FlushJournal then waits until every line written
    // so far is on the disk, which survives a power cut too and costs a few
    // milliseconds whatever the number of lines.
    bool Append(const SPluginEntry& entry, std::string* error) override;
    bool FlushJournal(std::string* error) override;

    // Whether FlushJournal, and so Record, flushes to the disk; by default it does.
    void SetFlushEachRecord(bool flush);

    // Writes the whole database to a temporary file, flushes it, replaces the
    // file with it, then removes the journal.
    bool Save(std::string* error);

    const SPluginEntry* Find(const std::string& request) const;
    // Runs under the database's lock: `shouldRemove` must not call back into it.
    void RemoveIf(const std::function<bool(const SPluginEntry&)>& shouldRemove);
    // Looks at the entries of `path`'s sub-plugins only, however large the database.
    void RemoveUnlistedSubPlugins(const std::string& path, const std::vector<std::string>& listed) override;

    // Ordered by path (case-insensitively), a shell's sub-plugins right after
    // it in the order its report lists them.
    std::vector<const SPluginEntry*> Ordered() const;
    // Every entry, in no particular order, without the cost of ordering them;
    // runs under the database's lock: `visit` must not call back into it.
    void ForEach(const std::function<void(const SPluginEntry&)>& visit) const;

    size_t Count() const;
    const std::wstring& File() const { return m_file; }
    std::wstring JournalFile() const { return m_file + L".journal"; }

private:
    bool LoadFile(std::map<std::string, SPluginEntry>* entries, std::string* error) const;
    bool MergeJournal(std::map<std::string, SPluginEntry>* entries, std::string* error) const;
    bool OpenJournal(std::string* error);
    void CloseJournal();
    std::vector<const SPluginEntry*> OrderedLocked() const;

    std::wstring m_file;
    // Taken before m_mutex by whoever takes both.
    std::mutex m_journalMutex;                // guards the journal's handle and flushing
    HANDLE m_journal = INVALID_HANDLE_VALUE;  // open for appending from the first Append on
    bool m_flushEachRecord = true;
    mutable std::mutex m_mutex;                     // guards what follows
    std::map<std::string, SPluginEntry> m_entries;  // by request
    bool m_loadFailed = false;                      // the files on disk hold what could not be read
};
