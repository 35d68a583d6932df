#pragma once

// What the server must answer to VST3 requests, written out independently of
// the server's own writer: the report's lines, and the lines of the road
// through a module.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_paths.h"

// One class of a report. Texts are as the report writes them, JSON-escaped,
// but for the error, which is written escaped from its plain text.
struct SVst3Class {
    std::string id;
    std::string category = "Audio Module Class";
    std::string name;
    std::string vendor;
    std::string version;
    std::string sdkVersion;
    std::vector<std::string> subCategories;
    uint32_t classFlags = 0;
    int32_t cardinality = 0;
    // For audio modules only.
    bool audioModule = true;
    int inputs = 0;
    int outputs = 0;
    int mainInputs = 0;
    int mainOutputs = 0;
    int cvInputs = 0;
    int cvOutputs = 0;
    int midiInputs = 0;
    int midiOutputs = 0;
    bool instrument = false;
    std::string error;
};

struct SVst3Report {
    std::string platform = PlatformName();
    std::string binary;  // escaped
    std::string vendor;
    std::string url;
    std::string email;
    int32_t flags = 0;
    std::string error;  // plain: the error line gives it as it is
    std::vector<SVst3Class> classes;
};

std::string Vst3ReportLines(const SVst3Report& report);
// The error line, when the report has an error, and the report.
std::string Vst3ErrorAndReport(const SVst3Report& report);

// A text JSON-escaped as the report writes it (backslashes and slashes).
std::string Escaped(const std::string& text);

// A VST3 fixture of this build (in fixtures\vst3\) as a host sends it.
std::string Vst3Fixture(const std::string& name);

// The log lines of the road, in their order.
std::string ScanningLine(const std::string& request);
const char kLoadingLine[] = "info:Loading library...\n";
const char kFreeingLines[] = "info:Freeing library...\ninfo:Finished\n";
std::string CallingLine(const std::string& call);

// The factory's opening: GetPluginFactory, its info, the versions it is asked
// for (3 answers the first question; 2 and 1 leave the third unanswered),
// the host context set on the third, the class count.
std::string FactoryOpening(int version);
// The factory's closing: the later version released, the factory released.
std::string FactoryClosing(int version);
// Asking for class `index` with the richest info of the version.
std::string ClassInfoLine(int version, int index);

// The buses a component answers: how many of each media type and direction.
struct SBusCounts {
    int audioInputs = 0;
    int audioOutputs = 0;
    int eventInputs = 0;
    int eventOutputs = 0;
};
// getBusCount and getBusInfo for every bus, in the order the scan asks.
std::string BusLines(const SBusCounts& counts);
// A component created, initialised (with `hostLines` from its initialize),
// asked for its buses, terminated and released.
std::string ComponentLines(const std::string& id, const std::string& hostLines, const SBusCounts& counts);

// What the standard fixture's first component does with the host context.
std::string StandardHostLines(const std::string& instrumentId);

// The standard fixture's classes and its report, as the third factory
// version gives them.
SVst3Class StandardInstrument();
SVst3Class StandardEffect();
SVst3Class StandardController();
SVst3Report StandardReport(const std::string& binary);
// Its road from GetPluginFactory to the factory's release, for a version.
std::string StandardRoad(int version);
