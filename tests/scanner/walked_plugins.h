#pragma once

#include <string>
#include <vector>

#include "scanner/plugin_entry.h"
#include "scanner/plugin_walk.h"

// A plug-in of a CLAP or VST3 module as the walk should give it.
struct SWalked {
    std::string id;
    std::string name;
    EPluginKind kind;
    int inputs;
    int outputs;
    int midiInputs;
    std::string error;
};

// Checks the entry's plug-ins, in the module's order, against `expected`; each of `format`.
void ExpectPlugins(const SPluginEntry& entry, const std::string& format, const std::vector<SWalked>& expected);
