#pragma once

// What a host calls to scan plug-in folders into its plug-in database.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "scanner/plugin_database.h"
#include "scanner/plugin_entry.h"
#include "scanner/plugin_walk.h"

// The server that scans the plug-in files of one machine type.
struct SServerRoute {
    EMachine machine = EMachine::X86;
    std::wstring serverPath;
    // A required server that does not exist stops the scan before it starts;
    // without an optional one, its DLLs are recorded as skipped.
    bool required = true;
};

struct SScanOptions {
    std::vector<SServerRoute> servers;
    unsigned jobs = 0;             // servers at work at once, in total; 0: one per logical processor
    unsigned timeoutSeconds = 30;  // silence after which a plug-in counts as hung
    std::wstring dumpFolder;       // crash dumps, one folder per server start below it; empty: none
    std::wstring placementWindow;  // hexadecimal window handle whose monitor places the splash; empty: none
    bool rescan = false;           // scan every file again
    bool retryFailed = false;      // scan again unchanged files whose entries crashed or timed out
};

struct SScanProgress {
    size_t done = 0;   // files finished
    size_t total = 0;  // files to scan (unchanged files not counted)
    std::vector<std::string> inFlight;  // requests being scanned now
    double elapsedSeconds = 0;
};

// Called one at a time (never two at once): entryFinished on the thread that
// called ScanPlugins, the others on the scan's worker threads.
struct SScanCallbacks {
    std::function<void(const SPluginEntry&)> entryFinished;  // once recorded in the database, flushed to the disk
    // Then once for each plug-in of that entry (none for entries without a
    // report, or a VST 2.x shell's own); the view's entry lives as long as the call.
    std::function<void(const SPluginView&)> pluginFound;
    std::function<void(const SScanProgress&)> progress;      // when a request starts or a file is done
    std::function<void(const std::string& request, const std::string& line)> channelLine;  // every server line
};

struct SScanResult {
    bool completed = false;  // false: `error` says why the scan could not do its job
    std::string error;
    std::vector<std::wstring> files;  // every plug-in file found, full paths
    size_t filesFound = 0;
    size_t filesScanned = 0;  // files sent to a server or recorded as skipped
    size_t filesReused = 0;   // unchanged files whose entries were kept as they were
    size_t entriesRemoved = 0;
    unsigned serversStarted = 0;
};

// Finds the plug-in files of `paths` (plug-in files and bundles, or folders
// searched recursively: scanner/plugin_files.h), scans those the loaded
// `database` does not hold unchanged, records each finished entry at once and
// saves the database at the end. Entries of files gone from a scanned folder
// are removed; entries outside the paths are kept.
SScanResult ScanPlugins(const std::vector<std::wstring>& paths, const SScanOptions& options,
                        CPluginDatabase& database, const SScanCallbacks& callbacks);
