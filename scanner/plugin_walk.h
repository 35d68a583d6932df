#pragma once

// One way for a host to walk every plug-in the database knows, whatever the
// format of its module: a VST 2.x entry is one plug-in (a shell's own entry
// none: its sub-plugins are entries of their own), a CLAP entry one per
// plug-in of its factory, a VST3 entry one per audio module class (its
// controller and other classes are none). Only entries of status ok have
// plug-ins; a plug-in its module could list but not create, initialise or
// ask keeps its entry ok and carries its own `error`.
//
// Kinds: VST 2.x by category (synth: instrument; effect, mastering,
// spatialiser, room, surround, restoration: effect). CLAP by its main
// category features ("instrument"; "audio-effect": effect; "note-effect",
// "note-detector", "analyzer": other). VST3 by its sub-categories
// ("Instrument"; "Fx" and "Spatial": effect). A CLAP or VST3 plug-in that
// names none of these is judged by its buses: audio in and out is an effect,
// notes in and audio out an instrument, anything else other.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "scanner/plugin_entry.h"

enum class EPluginKind { Instrument, Effect, Other };

// "instrument", "effect", "other".
const char* KindName(EPluginKind kind);

// One plug-in as a host lists it. Texts are UTF-8.
struct SPluginView {
    const SPluginEntry* entry = nullptr;  // the entry it belongs to
    size_t index = 0;                     // its place among the entry's plug-ins
    std::string format;                   // the entry's: "vst2", "clap", "vst3"
    std::string id;                       // VST 2.x: eight hex digits; CLAP: its id; VST3: the class id
    std::string name;
    std::string vendor;
    std::string version;
    EPluginKind kind = EPluginKind::Other;
    int inputs = 0;   // audio channels in
    int outputs = 0;  // audio channels out
    int midiInputs = 0;
    int midiOutputs = 0;
    std::string error;  // why this plug-in could not be asked, when its module could
};

// The plug-ins of one entry, in the module's order. Entries without a report
// (crashed, hung, skipped) have none.
std::vector<SPluginView> PluginsOfEntry(const SPluginEntry& entry);

// Calls `visit` for every plug-in of every entry, in the entries' order.
void ForEachPlugin(const std::vector<const SPluginEntry*>& entries,
                   const std::function<void(const SPluginView&)>& visit);
