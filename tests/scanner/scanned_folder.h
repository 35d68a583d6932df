#pragma once

#include <map>
#include <string>

#include "scanner/plugin_entry.h"
#include "tests/scanner/tool_process.h"

// A folder of plug-ins scanned once by the tool into the database beside it,
// for a suite whose tests each look at some of its entries.
struct SScannedFolder {
    std::wstring root;
    std::wstring database;  // root + ".json"
    SToolRun run;
    std::map<std::string, SPluginEntry> entries;  // as the database loads again, by request

    // The full path of a file below the root, as entries name it (UTF-8).
    std::string Path(const std::wstring& relative) const;
    // The entry whose request is that path; a failed expectation and an empty entry when there is none.
    const SPluginEntry& Entry(const std::wstring& relative) const;
};

// Scans `root` with the tool (`tool` empty: the one beside the test program),
// `options` before the database and the folder.
SScannedFolder ScanFolder(const std::wstring& root, const std::wstring& options,
                          const std::wstring& tool = std::wstring());
