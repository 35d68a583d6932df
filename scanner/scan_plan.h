#pragma once

#include <functional>
#include <string>
#include <vector>

#include "scanner/plugin_database.h"
#include "scanner/plugin_files.h"

// One file's share of a scan.
struct SWorkItem {
    SPluginFile file;
    bool wholeFile = true;  // request the file, then every sub-plugin it lists
    EMachine machine = EMachine::Unknown;  // known when only sub-plugins are due
    std::vector<std::string> shellIds;     // when not the whole file: only these sub-plugins
};

struct SPlanRules {
    bool rescan = false;       // every file again
    bool retryFailed = false;  // crashed and hung entries of unchanged files again
    std::function<bool(EMachine)> hasServer;
};

// What a scan has to do against what the database already holds.
struct SScanPlan {
    std::vector<SWorkItem> work;
    std::vector<std::string> staleRequests;  // entries of files gone, or sub-plugins no longer listed
    size_t reusedFiles = 0;                  // unchanged files that need no server at all
};

// An entry is reused when its file's full path, format, size and last-write
// time are unchanged, and those of its bundle's moduleinfo.json; a shell whose
// sub-plugins are not all recorded (a scan ended midway) gets only the
// missing ones.
SScanPlan PlanScan(const SPluginSearch& search, const CPluginDatabase& database, const SPlanRules& rules);
