#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scan/plugin_format.h"

// What the server wrote for one request, between one "ready:\n" and the next
// (or the end of its output), read line by line and strictly.
struct SServerAnswer {
    bool hasReport = false;         // one complete, well-formed report was found
    nlohmann::ordered_json report;  // its members with keys and values as written; "shells" an object id -> name
    std::string errorText;          // the "error:" line's text, without level word and line feed
    std::vector<std::string> warnings;  // texts of the "warn:" lines, in order
    std::vector<std::string> shellIds;  // the report's sub-plugin ids, in the server's order
    std::string problem;            // why no report was taken (malformed line, second report, ...); empty when fine
};

// Only lines exactly of the report's shape are taken: anything else at the
// report level makes the report rejected (hasReport false, problem set). A
// report line is one that begins with ">:"; "warn:" and "error:" lines are
// collected wherever they stand (the last error line wins), and other lines
// ("info:", a "ready:" left in) are passed over. A last line without its line
// feed, as a crash leaves it, counts only when it is no report line.
// The request's format tells the report's shape: a VST 2.x report is read
// line by line; a CLAP or VST3 report is one JSON object over its lines, with
// exactly the members of its format (scanner/module_report.h), and no shells.
SServerAnswer ParseServerAnswer(const std::string& bytes, EPluginFormat format = EPluginFormat::Vst2);
