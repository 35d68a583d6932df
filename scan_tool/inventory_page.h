#pragma once

#include <string>
#include <vector>

#include "scanner/plugin_entry.h"

// When and where the page's database was made.
struct SInventoryContext {
    std::string writtenAt;                  // when the page was written, UTC as the database writes times
    std::string computer;                   // where the tool ran
    std::string database;                   // the database's file
    bool afterScan = false;                 // written right after a scan, not from the database alone
    double scanSeconds = 0;                 // how long that scan took
    std::vector<std::string> scannedPaths;  // the folders and files that scan searched
};

// The inventory of the entries as one self-contained HTML page (UTF-8): when
// and where, tiles with the counts, the problems first and apart, then a table
// of every plug-in with a search box and sortable columns. Every text is
// escaped; without JavaScript every row shows, in the database's order.
std::string InventoryPage(const std::vector<const SPluginEntry*>& entries, const SInventoryContext& context);

// "2026-12-12 10:11:12 UTC" for "2026-12-12T10:11:12.1234567Z".
std::string PageTime(const std::string& utcText);
