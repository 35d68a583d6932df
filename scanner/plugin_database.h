#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "scanner/plugin_entry.h"

// The plug-in database: one pretty-printed UTF-8 JSON file
// {"formatVersion": 1, "plugins": [...]}, and beside it a journal
// (FILE + ".journal") to which every recorded entry is appended and flushed at
// once, so that nothing finished is lost when the process is killed. Loading
// merges the journal; saving replaces the file atomically and then drops the
// journal. Writing stays linear in the number of entries.
class CPluginDatabase {
public:
    explicit CPluginDatabase(const std::wstring& file);

    // A missing file is an empty database. False, with a message naming the
    // file and the parse error, when the file or the journal cannot be read;
    // the files are then left as they are.
    bool Load(std::string* error);

    // Puts the entry in place of the one with the same request and makes it
    // durable in the journal.
    bool Record(const SPluginEntry& entry, std::string* error);

    // Writes the whole database to a temporary file, flushes it, replaces the
    // file with it, then removes the journal.
    bool Save(std::string* error);

    const SPluginEntry* Find(const std::string& request) const;
    void RemoveIf(const std::function<bool(const SPluginEntry&)>& shouldRemove);

    // Ordered by path (case-insensitively), a shell's sub-plugins right after
    // it in the order its report lists them.
    std::vector<const SPluginEntry*> Ordered() const;

    size_t Count() const { return m_entries.size(); }
    const std::wstring& File() const { return m_file; }

private:
    std::wstring m_file;
    std::map<std::string, SPluginEntry> m_entries;  // by request
};
