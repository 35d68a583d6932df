#pragma once

#include <string>
#include <vector>

#include "scanner/plugin_entry.h"
#include "scanner/plugin_walk.h"

// One line of the page's problems: an entry that crashed, hung, failed or was
// skipped, or a plug-in that its module named but could not be asked.
struct SProblem {
    EStatus status = EStatus::Error;
    const SPluginEntry* entry = nullptr;
    std::string name;    // the plug-in's name where known, else the file's (with a sub-plugin's id)
    std::string format;  // "vst2", "clap", "vst3"
    std::string reason;
};

// The problems of the entries, in the entries' order; `plugins` are the
// entries' plug-ins, whose own errors count as failures.
std::vector<SProblem> FindProblems(const std::vector<const SPluginEntry*>& entries,
                                   const std::vector<SPluginView>& plugins);

// The problems section: crashed, hung, failed and skipped, each a table of
// its own, or a line that says there are none.
std::string ProblemsSection(const std::vector<SProblem>& problems);

// "C0000005 (access violation)" for the codes a plug-in crash commonly
// shows; other codes as they are.
std::string ExceptionText(const std::string& code);
