#pragma once

#include <string>
#include <vector>

#include "scanner/plugin_entry.h"
#include "scanner/scan_plugins.h"

// The end of a scan in words: what was done, counts per status of every
// plug-in (each plug-in of a module, and each entry without plug-ins), then
// every crashed, hung and failed plug-in with its reason (a plug-in that
// failed on its own in a module that did not is named after the module).
std::string ScanSummary(const SScanResult& result, const std::vector<const SPluginEntry*>& entries,
                        const std::string& databaseFile, double seconds);

// Whether any of the entries crashed or hung.
bool AnyCrashedOrHung(const std::vector<const SPluginEntry*>& entries);
