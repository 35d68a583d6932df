#pragma once

// A minimal host for loading plug-ins straight into a test: the answers a scan
// server gives, and what the plug-in asked of it.

#include <windows.h>

#include <string>
#include <vector>

#include "scan/vst2.h"

extern int32_t g_testHostCurrentId;  // answered to audioMasterCurrentId
extern bool g_testHostWantedMidi;    // audioMasterWantMidi was called

intptr_t VST_CALL TestHost(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                           void* data, float opt);

// <folder of the test program>\<folder>\<name>.dll
std::wstring BuiltPluginPath(const wchar_t* folder, const char* name);

// Calls the entry point `entryName` with TestHost; null when it is missing.
AEffect* EnterPlugin(HMODULE module, const char* entryName);

intptr_t Dispatch(AEffect* effect, int32_t opcode, void* data = nullptr);

// The answer as far as the host's 512-byte buffer holds it.
std::string QueryText(AEffect* effect, int32_t opcode);

struct SSubPluginAnswer {
    intptr_t id;
    std::string name;
};

// effShellGetNextPlugin until it answers 0 (kept as the last answer) or
// `questions` have been asked.
std::vector<SSubPluginAnswer> AskSubPlugins(AEffect* shell, int questions);

// Ids in order; names only where the id is not 0.
void ExpectSubPlugins(const std::vector<SSubPluginAnswer>& answers,
                      const std::vector<SSubPluginAnswer>& expected);
