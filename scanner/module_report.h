#pragma once

// The reports of the formats whose modules are answered whole (CLAP, VST3):
// one JSON object over several report lines. Taken only when they are
// exactly of the shape the server writes.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scan/plugin_format.h"

// One report line's text (after ">:") and its line number in the answer.
struct SReportLine {
    std::string text;
    size_t lineNumber = 0;
};

// Parses the lines as one JSON object and checks it against the shape of
// `format`'s report: exactly its members, in the server's order, each of its
// type, no member twice, and "format" naming `format`. Empty, with `report`
// set, when it is such a report; otherwise what is wrong and where
// ("line 7: ..." for what the JSON parser refuses, a member's path such as
// "plugins[1].inputs" for the rest).
std::string ParseModuleReport(const std::vector<SReportLine>& lines, EPluginFormat format,
                              nlohmann::ordered_json* report);
