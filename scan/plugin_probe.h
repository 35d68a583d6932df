#pragma once

#include <windows.h>

#include "scan/plugin_info.h"
#include "scan/vst2.h"
#include "simple/string.h"

// Recognises the loaded library as a VST 2.x plug-in, creates one instance
// through its entry point, queries it into info and closes it. False, with
// the reason in info.error, when the library is refused.
bool ProbePlugin(HMODULE module, CPluginInfo& info);

// One text answer of the plug-in, each byte widened to one code unit.
Simple::CStringW QueryEffectString(AEffect* effect, int32_t opcode);

// Text buffers handed to the plug-in hold this many bytes.
const int kEffectTextSize = 512;
// Room behind each text buffer, so that a plug-in writing a little past the
// bytes it was given does not overwrite the stack or the heap.
const int kEffectTextSlack = 512;

// The most sub-plugin answers one enumeration takes: real shells list a few
// thousand sub-plugins; one that still names no end at the next question is
// cut here.
const int kMaxShellQuestions = 10000;
