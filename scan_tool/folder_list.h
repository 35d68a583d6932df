#pragma once

#include <string>
#include <vector>

#include "scanner/installed_folders.h"

// The standard plug-in folders as --folders prints them, one line each:
// format, machine types, how many plug-in files it holds (or that it is
// missing), the folder and where its name came from. `fileCounts` go with
// `folders`; folders for none of the `served` machine types are marked as
// not scanned.
std::string FolderTable(const std::vector<SPluginFolder>& folders, const std::vector<size_t>& fileCounts,
                        const std::vector<EMachine>& served);

// What a scan without paths says first: the folders it searches.
std::string SearchedFoldersText(const std::vector<SPluginFolder>& folders);
