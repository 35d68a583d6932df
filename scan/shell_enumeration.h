#pragma once

#include "scan/plugin_info.h"
#include "scan/vst2.h"

// Asks a shell plug-in for its sub-plugins until it answers 0, and appends
// one CShellInfo per distinct id to info.shells, in the order named.
void EnumerateShellPlugins(AEffect* effect, CPluginInfo& info);
