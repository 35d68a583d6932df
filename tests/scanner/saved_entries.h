#pragma once

#include <map>
#include <string>

#include "scanner/plugin_entry.h"

// The database file as it loads again, its entries by request.
std::map<std::string, SPluginEntry> SavedEntries(const std::wstring& databaseFile);
