#pragma once

#include <map>
#include <string>
#include <vector>

#include "scanner/plugin_entry.h"

// The database's order: by path, case-insensitively as Windows compares file
// names (ties by exact path, then request); a shell's sub-plugins right after
// its entry, in the order its report's "shells" lists them (sub-plugins it
// does not list after those, by request). A sub-plugin whose shell has no
// entry sorts by its own path and request. O(n log n).
std::vector<const SPluginEntry*> OrderEntries(const std::map<std::string, SPluginEntry>& entries);
