#pragma once

#include <string>

#include "scanner/plugin_entry.h"

// Entries of every status, filled as the scan engine fills them.
SPluginEntry SampleEntry(EStatus status, const std::string& path = "C:\\Plugins\\Effect.dll",
                         const std::string& shellId = "");

// Every member compared, the report by its text.
void ExpectSameEntry(const SPluginEntry& expected, const SPluginEntry& actual);
