#pragma once

#include <string>

#include "scanner/plugin_entry.h"

// Reads the exception stream and the module list of a minidump, with bounds
// checks on every stream and record: fills crash->exceptionCode, and
// crash->module and crash->offset when a listed module holds the faulting
// address. False, with the reason, when the file is no readable minidump;
// crash->dump is left to the caller. On true, `error` says why module and
// offset stay empty when they do (no module list, no module holds the
// address, the list is damaged), and is empty otherwise.
bool ReadMinidumpCrash(const std::wstring& dumpPath, SCrash* crash, std::string* error);
