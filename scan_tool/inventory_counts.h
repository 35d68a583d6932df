#pragma once

#include <string>
#include <utility>
#include <vector>

#include "scanner/plugin_entry.h"
#include "scanner/plugin_walk.h"

// What the inventory page's tiles count: the database's entries (one per
// plug-in file, or per sub-plugin of a shell) by status, and the plug-ins
// they hold by format and by machine type.
struct SInventoryCounts {
    size_t entries = 0;
    size_t plugins = 0;
    std::vector<std::pair<EStatus, size_t>> statuses;      // every status, ok first
    std::vector<std::pair<std::string, size_t>> formats;   // "vst2", "clap", "vst3", then any other met
    std::vector<std::pair<std::string, size_t>> machines;  // "x86", "x64", then any other met
};

SInventoryCounts CountInventory(const std::vector<const SPluginEntry*>& entries,
                                const std::vector<SPluginView>& plugins);

// "VST 2.x", "CLAP", "VST3"; any other format as it is named.
std::string FormatTitle(const std::string& format);

// How the page names a status: "ok", "failed", "crashed", "hung", "skipped".
const char* StatusTitle(EStatus status);
