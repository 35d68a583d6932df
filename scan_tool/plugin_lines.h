#pragma once

#include <string>
#include <vector>

#include "scanner/plugin_entry.h"

// One line of what the tool prints about scanned files: a plug-in of an
// entry, or an entry that has none (crashed, hung, skipped, failed, or a
// VST 2.x shell's own entry), so that nothing scanned goes unmentioned.
struct SPluginLine {
    const SPluginEntry* entry = nullptr;
    bool isPlugin = false;  // a plug-in of the entry, not the entry itself
    EStatus status = EStatus::Ok;  // the entry's; error for a plug-in that failed on its own
    std::string id;
    std::string name;
    std::string vendor;
    std::string reason;  // why, for every status but ok: the entry's error or the plug-in's own
};

// The lines of one entry: one per plug-in, or one for the entry.
std::vector<SPluginLine> PluginLines(const SPluginEntry& entry);

// The lines of all the entries, in their order.
std::vector<SPluginLine> PluginLines(const std::vector<const SPluginEntry*>& entries);
