#pragma once

#include <string>
#include <vector>

#include "scanner/plugin_entry.h"

// The database as a table in the database's order, one line per plug-in of
// each entry (a module of three plug-ins is three lines) and one for each
// entry without plug-ins: status, format, machine, id, name, vendor, request,
// and why, for every status but ok.
std::string DatabaseTable(const std::vector<const SPluginEntry*>& entries);
