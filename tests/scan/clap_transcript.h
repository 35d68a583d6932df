#pragma once

#include <string>
#include <vector>

#include "tests/support/test_paths.h"

// What a CLAP report must say, written out independently of the server's
// writer. Texts are given as they stand in the report, escaped.
struct SClapPluginReport {
    std::string id;
    std::string name;
    std::string vendor;
    std::string version;
    std::string description;
    std::string url;
    std::string manualUrl;
    std::string supportUrl;
    std::vector<std::string> features;
    int inputs = 0;
    int outputs = 0;
    int mainInputs = 0;
    int mainOutputs = 0;
    int midiInputs = 0;
    int midiOutputs = 0;
    bool instrument = false;
    std::string error;
};

struct SClapReport {
    std::string platform = PlatformName();
    std::string clapVersion;
    std::string error;
    std::vector<SClapPluginReport> plugins;
};

// The report's channel lines, and the error line in front of them when the
// module failed.
std::string ClapReportLines(const SClapReport& report);
std::string ClapErrorAndReport(const SClapReport& report);
