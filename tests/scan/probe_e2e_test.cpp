// Every fixture scanned through the real server: the whole answer, byte for
// byte, and the calls the plug-in received.
#include <gtest/gtest.h>

#include <string>

#include "scan_transcript.h"

namespace {

const char kQueries[] =
    "dispatcher 45\ndispatcher 47\ndispatcher 48\ndispatcher 35\n";
const char kAllCanDo[] =
    "dispatcher 51 receiveVstMidiEvent\ndispatcher 51 receiveVstEvents\n"
    "dispatcher 51 sendVstMidiEvent\ndispatcher 51 sendVstEvents\n";

std::string Head(const std::string& path) {
    return "info:Scanning plugin: '" + path + "'\ninfo:Loading library...\n" + kModuleLine;
}

std::string Entered(const std::string& entry) {
    return "info:Found " + entry + "()\ninfo:Calling entry point...\n";
}

std::string Freed() {
    return "info:Freeing library...\ninfo:Finished\n";
}

// The answer to a plug-in that was created, queried and closed.
std::string Probed(const std::string& path, const std::string& entry, const std::string& hostLines,
                   const SReport& report) {
    return Head(path) + Entered(entry) + hostLines + "info:Dispatching effClose...\n" + Freed() +
           ErrorAndReport(report);
}

SReport Refused(const std::string& error) {
    SReport report;
    report.error = error;
    return report;
}

struct SCase {
    const char* dll;
    std::string expected;
};

SCase ProbedCase(const char* dll, const SReport& report, const std::string& hostLines = "",
                 const std::string& entry = "VSTPluginMain") {
    return {dll, Probed(Fixture(dll), entry, hostLines, report)};
}

template <typename TChange>
SReport Changed(const std::string& name, const char (&id)[5], TChange change) {
    SReport report = FixtureReport(name, id);
    change(report);
    return report;
}

std::vector<SCase> Cases() {
    std::vector<SCase> cases;
    cases.push_back(ProbedCase("effect.dll", FixtureReport("Fixture Effect", "FxEf")));
    cases.push_back(ProbedCase("synth.dll", Changed("Fixture Synth", "FxSy", [](SReport& r) {
                                   r.numInputs = 0;
                                   r.category = 2;
                                   r.audio64 = true;
                                   r.wantsMidi = true;
                               })));
    cases.push_back(ProbedCase("category0_inputs.dll", FixtureReport("Fixture Category0 Inputs", "FxU2")));
    cases.push_back(ProbedCase("category0_no_inputs.dll", Changed("Fixture Category0 No Inputs", "FxU0",
                                                                  [](SReport& r) {
                                                                      r.numInputs = 0;
                                                                      r.category = 2;
                                                                  })));
    cases.push_back(ProbedCase("category0_negative_inputs.dll",
                               Changed("Fixture Category0 Negative Inputs", "FxUn",
                                       [](SReport& r) { r.numInputs = -1; })));
    cases.push_back(ProbedCase("main_only.dll", FixtureReport("Fixture Main Only", "FxMo"), "", "main"));
    cases.push_back(ProbedCase("both_entries.dll", FixtureReport("Entered VSTPluginMain", "FxBE")));
    cases.push_back({"jbridge.dll", Head(Fixture("jbridge.dll")) + Freed() +
                                        ErrorAndReport(Refused("Module is a jBridge bootstrap, ignoring"))});
    cases.push_back({"no_entry.dll", Head(Fixture("no_entry.dll")) + Freed() +
                                         ErrorAndReport(Refused("Entry point not found, not a VST plugin"))});
    cases.push_back({"null_entry.dll", Head(Fixture("null_entry.dll")) + Entered("VSTPluginMain") + Freed() +
                                           ErrorAndReport(Refused("Entry point returned NULL"))});
    cases.push_back({"bad_magic.dll", Head(Fixture("bad_magic.dll")) + Entered("VSTPluginMain") + Freed() +
                                          ErrorAndReport(Refused("Bad magic"))});
    const auto bothMidi = [](SReport& r) {
        r.wantsMidi = true;
        r.sendsMidi = true;
    };
    cases.push_back(ProbedCase("cando_zero.dll", Changed("Fixture Cando Zero", "FxK0", bothMidi)));
    cases.push_back(ProbedCase("cando_second.dll", Changed("Fixture Cando Second", "FxK2", bothMidi)));
    cases.push_back(ProbedCase("cando_one.dll", Changed("Fixture Cando One", "FxK1", bothMidi)));
    cases.push_back(ProbedCase("cando_lowers.dll", Changed("Fixture Cando Lowers", "FxKL", bothMidi)));
    cases.push_back(ProbedCase("want_midi.dll",
                               Changed("Fixture Want Midi", "FxWM", [](SReport& r) { r.wantsMidi = true; }),
                               "info:Audio master callback: 6 - audioMasterWantMidi\n"));
    cases.push_back(ProbedCase("synthedit.dll",
                               Changed("Fixture Synthedit", "FxSE", [](SReport& r) { r.synthEdit = true; })));
    struct {
        const char* dll;
        const char* name;
        const char* id;
        const char* version;
    } versions[] = {
        {"version_product.dll", "Fixture Version Product", "FxV2", "2.0.0.0"},
        {"version_file_only.dll", "Fixture Version File Only", "FxVF", "1.2.3.4"},
        {"version_65535.dll", "Fixture Version 65535", "FxVM", "1.65535.0.7"},
        {"version_none.dll", "Fixture Version None", "FxVN", ""},
    };
    for (const auto& v : versions) {
        char id[5] = {v.id[0], v.id[1], v.id[2], v.id[3], 0};
        SReport report = FixtureReport(v.name, id);
        report.version = v.version;
        cases.push_back(ProbedCase(v.dll, report));
    }
    cases.push_back(ProbedCase("unterminated_name.dll", Changed("", "FxUT", [](SReport& r) {
                                   r.name = std::string(512, 'N');
                                   r.vendor = std::string(512, 'V');
                               })));
    cases.push_back(ProbedCase("null_effect_callback.dll", FixtureReport("Host 2400", "FxHV"),
                               "info:Audio master callback: 1 - audioMasterVersion\n"));
    cases.push_back(ProbedCase("early_product.dll",
                               Changed("Fixture Early Product", "FxEP",
                                       [](SReport& r) { r.vendor = "Rorore Software \\/ Devoradir"; }),
                               "info:Audio master callback: 32 - audioMasterGetVendorString\n"
                               "info:Audio master callback: 33 - audioMasterGetProductString\n"));
    cases.push_back(ProbedCase("prints_stdout.dll", FixtureReport("Fixture Prints Stdout", "FxPO")));
    cases.push_back(ProbedCase("small_object.dll", FixtureReport("Fixture Small Object", "FxSO")));
    cases.push_back(ProbedCase("close_fault.dll", FixtureReport("Fixture Close Fault", "FxCF")));
    cases.push_back(ProbedCase("close_raise.dll", FixtureReport("Fixture Close Raise", "FxCR")));
    cases.push_back(ProbedCase("close_frees.dll", FixtureReport("Fixture Close Frees", "FxCL")));
    cases.push_back(ProbedCase("published_layout.dll",
                               Changed("Fixture Published Layout", "FxPL", [](SReport& r) {
                                   r.numInputs = 3;
                                   r.numOutputs = 5;
                                   r.audio64 = true;
                               })));
    return cases;
}

TEST(Probe, EveryFixtureScansToExactlyItsAnswer) {
    CTestServer server;
    for (const SCase& c : Cases()) {
        EXPECT_EQ(c.expected, server.Scan(Fixture(c.dll))) << c.dll;
    }
    std::string rest;
    EXPECT_EQ(0u, server.Close(&rest));
    EXPECT_EQ("", rest);
}

TEST(Probe, PluginSeesTheCallsInOrder) {
    const std::string allQueries = std::string(kQueries) + kAllCanDo + "dispatcher 49\ndispatcher 1\n";
    struct {
        const char* dll;
        std::string calls;
    } cases[] = {
        {"effect.dll", "VSTPluginMain\n" + allQueries},
        {"main_only.dll", "main\n" + allQueries},
        {"cando_one.dll", std::string("VSTPluginMain\n") + kQueries +
                              "dispatcher 51 receiveVstMidiEvent\ndispatcher 51 sendVstMidiEvent\n"
                              "dispatcher 49\ndispatcher 1\n"},
        {"cando_second.dll", "VSTPluginMain\n" + allQueries},
        {"bad_magic.dll", "VSTPluginMain\n"},
        {"null_entry.dll", "VSTPluginMain\n"},
        {"shell.dll", "VSTPluginMain\n" + std::string(kQueries) + kAllCanDo +
                          "dispatcher 49\ndispatcher 70\ndispatcher 70\ndispatcher 70\ndispatcher 70\n"
                          "dispatcher 70\ndispatcher 1\n"},
        {"shell_empty.dll", "VSTPluginMain\n" + std::string(kQueries) + kAllCanDo +
                                "dispatcher 49\ndispatcher 70\ndispatcher 1\n"},
        {"synth.dll", std::string("VSTPluginMain\n") + kQueries +
                          "dispatcher 51 receiveVstMidiEvent\ndispatcher 51 sendVstMidiEvent\n"
                          "dispatcher 51 sendVstEvents\ndispatcher 49\ndispatcher 1\n"},
    };
    CTestServer server;
    for (const auto& c : cases) {
        ClearCallLog(c.dll);
        server.Scan(Fixture(c.dll));
        EXPECT_EQ(c.calls, CallLog(c.dll)) << c.dll;
    }
}

TEST(Probe, ShellListsEachSubPluginOnceInItsOrder) {
    CTestServer server;
    SReport report = FixtureReport("Fixture Shell", "FxSh");
    report.category = 10;
    report.shells = {{"53684131", "Shell Alpha"}, {"53684132", "Shell Beta"}, {"53684133", "Caf\\u00e9 \\u00ff"}};
    const std::string path = Fixture("shell.dll");
    EXPECT_EQ(Head(path) + Entered("VSTPluginMain") +
                  "info:Audio master callback: 2 - audioMasterCurrentId\n"
                  "info:Found shell: 53684131 - Shell Alpha\n"
                  "info:Found shell: 53684132 - Shell Beta\n"
                  "info:Found shell: 53684131 - Duplicate Alpha\n"
                  "info:   - duplicate, ignoring\n"
                  "info:Found shell: 53684133 - Caf\xc3\xa9 \xc3\xbf\n"
                  "info:Dispatching effClose...\n"
                  "info:Keeping shell library loaded for now...\n"
                  "info:Finished\n" +
                  ReportLines(report),
              server.Scan(path));

    SReport empty = FixtureReport("Fixture Shell Empty", "FxS0");
    empty.category = 10;
    const std::string emptyPath = Fixture("shell_empty.dll");
    // The kept shell goes first.
    EXPECT_EQ("info:Scanning plugin: '" + emptyPath + "'\ninfo:Freeing cached library...\ninfo:Freed\n" +
                  "info:Loading library...\n" + kModuleLine + Entered("VSTPluginMain") +
                  "info:Audio master callback: 2 - audioMasterCurrentId\n"
                  "info:Dispatching effClose...\n" +
                  Freed() + ReportLines(empty),
              server.Scan(emptyPath));
}

// The bound is for shells that never end: one whose 10,001st answer is 0 has
// named its end, and keeps all 10,000 sub-plugins without a warning.
TEST(Probe, ShellEndingAtTheBoundIsNotWarnedAbout) {
    CTestServer server;
    const std::string answer = server.Scan(Fixture("shell_10000.dll"));
    EXPECT_EQ(std::string::npos, answer.find("warn:")) << answer.substr(answer.size() - 300);
    EXPECT_NE(std::string::npos, answer.find("info:Found shell: 00002710 - Sub 10000\n"
                                             "info:Dispatching effClose...\n"));
    EXPECT_NE(std::string::npos, answer.find(">:        \"00002710\": \"Sub 10000\",\n>:  },\n>:}\n"));
    size_t entries = 0;
    for (size_t at = answer.find(">:        \""); at != std::string::npos; at = answer.find(">:        \"", at + 1)) {
        ++entries;
    }
    EXPECT_EQ(10000u, entries);
}

TEST(Probe, EndlessShellsAreCutAndKeepWhatWasFound) {
    CTestServer server;
    const std::string endless = server.Scan(Fixture("endless_shell.dll"));
    EXPECT_NE(std::string::npos, endless.find("info:Found shell: 00002710 - Sub 10000\n"));
    EXPECT_EQ(std::string::npos, endless.find("Sub 10001"));
    EXPECT_NE(std::string::npos,
              endless.find("warn:Shell plugin named no end after 10000 questions, stopping\n"
                           "info:Dispatching effClose...\n"));
    EXPECT_NE(std::string::npos, endless.find(">:        \"00002710\": \"Sub 10000\",\n>:  },\n>:}\n"));

    // Every "Found shell" line of this one ends in "ready:\n": only a line of
    // its own may end the answer.
    const std::string same = server.Scan(Fixture("endless_duplicates.dll"));
    EXPECT_NE(std::string::npos, same.find(">:  \"shells\": {\n>:        \"00000007\": \"ready:\",\n>:  },\n"));
    EXPECT_NE(std::string::npos, same.find("warn:Shell plugin named no end after 10000 questions"));
}

}  // namespace
