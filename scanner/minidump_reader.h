#pragma once

#include <string>

#include "scanner/plugin_entry.h"

// Reads a minidump's exception stream, module list, system information and
// thread list, with bounds checks on every stream and record: fills
// crash->exceptionCode and crash->address, and crash->module and
// crash->offset when a listed module holds the faulting address. When none
// does (a call through a null or stale pointer), they name the module that
// holds the return address at the crashed thread's stack pointer, read from
// the dump's stack memory, and crash->via says so. False, with the reason,
// when the file is no readable minidump; crash->dump is left to the caller.
// On true, `error` says why module and offset stay empty when they do (no
// module list, no module holds either address, a stream is damaged), and is
// empty otherwise.
bool ReadMinidumpCrash(const std::wstring& dumpPath, SCrash* crash, std::string* error);
