#pragma once

#include <string>
#include <vector>

#include "scanner/plugin_entry.h"

// The database as a table, one line per entry in the database's order:
// status, machine, id, name, vendor, request (and why, for every status but ok).
std::string DatabaseTable(const std::vector<const SPluginEntry*>& entries);
