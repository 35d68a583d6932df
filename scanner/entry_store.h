#pragma once

#include <string>
#include <vector>

#include "scanner/plugin_entry.h"

// What finished entries are recorded into: the plug-in database (tests put a
// stand-in in its place).
class CEntryStore {
public:
    virtual ~CEntryStore() = default;
    // Puts the entry in place of the one with the same request and writes it
    // out, without waiting for the disk.
    virtual bool Append(const SPluginEntry& entry, std::string* error) = 0;
    // Waits until everything appended so far is on the disk.
    virtual bool FlushJournal(std::string* error) = 0;
    // Removes the sub-plugin entries of `path` whose ids `listed` does not hold.
    virtual void RemoveUnlistedSubPlugins(const std::string& path, const std::vector<std::string>& listed) = 0;
};
