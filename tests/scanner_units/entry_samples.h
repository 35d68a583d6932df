#pragma once

#include <string>

#include "scanner/plugin_entry.h"

// Entries of every status, filled as the scan engine fills them.
SPluginEntry SampleEntry(EStatus status, const std::string& path = "C:\\Plugins\\Effect.dll",
                         const std::string& shellId = "");

// The entry of a VST3 bundle's binary in Contents\<architecture>, with the
// bundle's moduleinfo.json.
SPluginEntry Vst3BundleEntry(EStatus status, const std::string& bundle = "C:\\Plugins\\Demo.vst3",
                             const std::string& architecture = "x86-win");

// Every member compared, the report by its text.
void ExpectSameEntry(const SPluginEntry& expected, const SPluginEntry& actual);
