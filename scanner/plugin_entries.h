#pragma once

#include <string>
#include <vector>

#include "scanner/plugin_entry.h"
#include "scanner/plugin_files.h"
#include "scanner/server_session.h"

// The entry of a file that is not sent to any server.
SPluginEntry SkippedEntry(const SPluginFile& file, EMachine machine, const std::string& reason);

// Why a DLL that is not x86 is skipped while no server serves its machine.
std::string NoServerReason(EMachine machine);

// The entry of one request (the file itself when `shellId` is empty) from
// what its server did; `shellIds` gets the sub-plugins the report lists.
SPluginEntry EntryForOutcome(const SPluginFile& file, EMachine machine, const std::string& shellId,
                             const SRequestOutcome& outcome, unsigned timeoutSeconds,
                             std::vector<std::string>* shellIds);

// The request line for a file or one of its sub-plugins.
std::string RequestFor(const std::wstring& path, const std::string& shellId);
