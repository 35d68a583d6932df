#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/vst2.h"
#include "simple/string.h"

// The sub-plugin a shell plug-in is to create, answered to
// audioMasterCurrentId; 0 outside the probe of a named sub-plugin.
extern int32_t g_currentShellId;

// Set when the plug-in calls audioMasterWantMidi; the probe clears it before
// the entry point.
extern bool g_pluginWantsMidi;

// The host callback handed to every plug-in: answers as an offline host and
// logs every call.
intptr_t VST_CALL AudioMasterCallback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                      void* data, float opt);

// The opcode's name, or "<unknown>".
Simple::CStringW AudioMasterOpcodeName(int32_t opcode);

// Bytes a plug-in's buffer for the host's vendor or product text holds.
const size_t kHostStringRoom = 64;

// Copies at most kHostStringRoom - 1 bytes of text and a terminator; nothing
// behind the terminator is written.
void CopyHostString(char* destination, const char* text);
