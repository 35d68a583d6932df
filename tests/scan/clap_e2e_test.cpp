// CLAP modules scanned through the real server: the whole answer, byte for
// byte, the calls the module received, and the crashes that end the server.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clap_transcript.h"
#include "tests/scan/crash_expectation.h"
#include "scan_transcript.h"
#include "tests/support/file_bytes.h"
#include "tests/support/remove_folder.h"
#include "tests/support/test_paths.h"

namespace {

const DWORD kFixtureException = 0xE0F1C0DE;

std::string Head(const std::string& path) {
    return "info:Scanning plugin: '" + path + "'\ninfo:Loading library...\ninfo:Looking for clap_entry...\n";
}

std::string Entered(const std::string& version = "1.2.2") {
    return "info:Found clap_entry, CLAP version " + version + "\ninfo:Calling clap_entry.init()...\n";
}

const char kGetFactory[] = "info:Calling clap_entry.get_factory('clap.plugin-factory')...\n";
const char kCount[] = "info:Calling clap_plugin_factory.get_plugin_count()...\n";
const char kDeinit[] = "info:Calling clap_entry.deinit()...\n";
const char kFreed[] = "info:Freeing library...\ninfo:Finished\n";

std::string Descriptor(int index) {
    return "info:Calling clap_plugin_factory.get_plugin_descriptor(" + std::to_string(index) + ")...\n";
}

std::string Create(const std::string& id) {
    return "info:Calling clap_plugin_factory.create_plugin('" + id + "')...\n";
}

const char kPluginInit[] = "info:Calling clap_plugin.init()...\n";
const char kDestroy[] = "info:Calling clap_plugin.destroy()...\n";
const char kAudioPorts[] = "info:Calling clap_plugin.get_extension('clap.audio-ports')...\n";
const char kNotePorts[] = "info:Calling clap_plugin.get_extension('clap.note-ports')...\n";

std::string PortCall(const std::string& kind, const std::string& call) {
    return "info:Calling " + kind + "-ports " + call + "...\n";
}

const std::string kEffectId = "org.vuziroduzo.fixture.effect";
const std::string kInstrumentId = "org.vuziroduzo.fixture.instrument";
const std::string kBareIdLogged = "org.vuziroduzo.fixture.bare\xef\xbf\xbd";

// ---- The standard fixture module: its descriptors, each plug-in's probe, its report.

std::string StandardDescriptors() {
    return Descriptor(0) + "info:Found plugin: " + kEffectId + " - Fixture CLAP Effect\n" + Descriptor(1) +
           "info:Found plugin: " + kInstrumentId + " - Fixture CLAP Instrument\n" + Descriptor(2) +
           "warn:Plugin 2: name longer than 511 bytes, cut\n"
           "warn:Plugin 2: feature 0 longer than 511 bytes, cut\n"
           "info:Found plugin: " +
           kBareIdLogged + " - " + std::string(511, 'N') + "\n";
}

std::string EffectProbe() {
    return Create(kEffectId) + kPluginInit + kAudioPorts + PortCall("audio", "count(input)") +
           PortCall("audio", "get(input, 0)") + PortCall("audio", "get(input, 1)") +
           PortCall("audio", "count(output)") + PortCall("audio", "get(output, 0)") + kNotePorts + kDestroy;
}

const char kInstrumentHostCalls[] =
    "info:Host callback: get_extension('clap.thread-check')\n"
    "info:Host callback: is_main_thread()\n"
    "info:Host callback: is_audio_thread()\n"
    "info:Host callback: is_main_thread()\n"
    "warn:Host callback: get_extension('clap.log') not served, answering null\n"
    "warn:Host callback: request_callback() ignored\n";

std::string InstrumentPorts() {
    return kAudioPorts + PortCall("audio", "count(input)") + PortCall("audio", "count(output)") +
           PortCall("audio", "get(output, 0)") + PortCall("audio", "get(output, 1)") + kNotePorts +
           PortCall("note", "count(input)") + PortCall("note", "get(input, 0)") + PortCall("note", "get(input, 1)") +
           PortCall("note", "get(input, 2)") +
           "warn:Plugin 1: note-ports get(input, 2) returned false, port left out\n" +
           PortCall("note", "count(output)") + PortCall("note", "get(output, 0)");
}

std::string BareProbe() {
    return Create(kBareIdLogged) + kPluginInit + kAudioPorts + kNotePorts + kDestroy;
}

SClapPluginReport EffectReport() {
    SClapPluginReport p;
    p.id = kEffectId;
    p.name = "Fixture CLAP Effect";
    p.vendor = "Fixture Vendor";
    p.version = "1.2.3";
    p.description = "Says \\\"hi\\\" in caf\\u00e9\\nand \\ud83c\\udfb9";
    p.url = "https:\\/\\/fixture.example\\/effect";
    p.manualUrl = "https:\\/\\/fixture.example\\/effect\\/manual";
    p.supportUrl = "https:\\/\\/fixture.example\\/support";
    p.features = {"audio-effect", "stereo", "caf\\u00e9"};
    p.inputs = 3;
    p.outputs = 2;
    p.mainInputs = 2;
    p.mainOutputs = 2;
    return p;
}

SClapPluginReport InstrumentReport() {
    SClapPluginReport p;
    p.id = kInstrumentId;
    p.name = "Fixture CLAP Instrument";
    p.vendor = "Fixture Vendor";
    p.version = "0.9";
    p.features = {"instrument", "synthesizer", "stereo"};
    p.outputs = 3;
    p.mainOutputs = 2;
    p.midiInputs = 1;
    p.midiOutputs = 1;
    p.instrument = true;
    return p;
}

SClapPluginReport BareReport() {
    SClapPluginReport p;
    p.id = "org.vuziroduzo.fixture.bare\\ufffd";
    p.name = std::string(511, 'N');
    p.version = "4.3.2.1";
    p.description = "Bad \\ufffd( byte";
    p.features = {std::string(511, 'f')};
    return p;
}

SClapReport StandardReport() {
    SClapReport report;
    report.clapVersion = "1.2.2";
    report.plugins = {EffectReport(), InstrumentReport(), BareReport()};
    return report;
}

// Up to the plug-in probes: loaded, entered, the factory's descriptors read.
std::string StandardStart(const std::string& path, const std::string& version = "1.2.2") {
    return Head(path) + Entered(version) + kGetFactory + kCount + StandardDescriptors();
}

std::string Ended(const SClapReport& report) {
    return std::string(kDeinit) + kFreed + ClapErrorAndReport(report);
}

struct SCase {
    std::string request;
    std::string expected;
};

std::vector<SCase> Cases() {
    std::vector<SCase> cases;
    const std::string module = Fixture("clap_module.clap");
    const std::string instrument = Create(kInstrumentId) + kPluginInit + kInstrumentHostCalls;
    cases.push_back({module, StandardStart(module) + EffectProbe() + instrument + InstrumentPorts() + kDestroy +
                                 BareProbe() + Ended(StandardReport())});

    // A future major version is taken: layouts stay as long as the major is at least 1.
    const std::string version99 = Fixture("clap_version99.clap");
    SClapReport report99 = StandardReport();
    report99.clapVersion = "99.0.1";
    cases.push_back({version99, StandardStart(version99, "99.0.1") + EffectProbe() + instrument + InstrumentPorts() +
                                    kDestroy + BareProbe() + Ended(report99)});

    // A plug-in that cannot be created or initialised keeps its descriptor's values.
    const std::string createNull = Fixture("clap_create_null.clap");
    SClapReport createNullReport = StandardReport();
    createNullReport.plugins[1].outputs = 0;
    createNullReport.plugins[1].mainOutputs = 0;
    createNullReport.plugins[1].midiInputs = 0;
    createNullReport.plugins[1].midiOutputs = 0;
    createNullReport.plugins[1].error = "create_plugin returned null";
    cases.push_back({createNull, StandardStart(createNull) + EffectProbe() + Create(kInstrumentId) +
                                     "warn:Plugin 1: create_plugin returned null\n" + BareProbe() +
                                     Ended(createNullReport)});
    const std::string initFalse = Fixture("clap_plugin_init_false.clap");
    SClapReport initFalseReport = createNullReport;
    initFalseReport.plugins[1].error = "clap_plugin.init() returned false";
    cases.push_back({initFalse, StandardStart(initFalse) + EffectProbe() + instrument +
                                    "warn:Plugin 1: clap_plugin.init() returned false\n" + kDestroy + BareProbe() +
                                    Ended(initFalseReport)});

    // Faults in the clean-up calls are swallowed; the report is whole.
    const std::string destroyFault = Fixture("clap_fault_destroy.clap");
    const std::string swallowed = "warn:clap_plugin.destroy raised exception C0000005, ignoring\n";
    cases.push_back({destroyFault, StandardStart(destroyFault) + EffectProbe() + swallowed + instrument +
                                       InstrumentPorts() + kDestroy + swallowed + BareProbe() + swallowed +
                                       Ended(StandardReport())});
    const std::string deinitFault = Fixture("clap_fault_deinit.clap");
    cases.push_back({deinitFault, StandardStart(deinitFault) + EffectProbe() + instrument + InstrumentPorts() +
                                      kDestroy + BareProbe() + kDeinit +
                                      "warn:clap_entry.deinit raised exception E0F1C0DE, ignoring\n" + kFreed +
                                      ClapReportLines(StandardReport())});

    // Modules that fail: no plug-in is read, the error line precedes the report.
    SClapReport failed;
    failed.clapVersion = "1.2.2";
    failed.error = "clap_entry.init() returned false";
    const std::string initModuleFalse = Fixture("clap_init_false.clap");
    cases.push_back({initModuleFalse, Head(initModuleFalse) + Entered() + kFreed + ClapErrorAndReport(failed)});
    failed.error = "Module has no plugin factory";
    const std::string noFactory = Fixture("clap_no_factory.clap");
    cases.push_back({noFactory, Head(noFactory) + Entered() + kGetFactory + Ended(failed)});
    failed.clapVersion = "0.16.0";
    failed.error = "CLAP version 0.16.0 is a pre-release version, refused";
    const std::string version0 = Fixture("clap_version0.clap");
    cases.push_back({version0, Head(version0) + "info:Found clap_entry, CLAP version 0.16.0\n" + kFreed +
                                   ClapErrorAndReport(failed)});
    failed.clapVersion = "";
    failed.error = "clap_entry not found, not a CLAP plugin";
    const std::string noEntry = Fixture("clap_no_entry.clap");
    cases.push_back({noEntry, Head(noEntry) + kFreed + ClapErrorAndReport(failed)});

    // Requests that load nothing.
    failed.error = "Sub-plugin requests belong to VST 2.x shells";
    const std::string subPlugin = module + ">1";
    cases.push_back({subPlugin, "info:Scanning plugin: '" + subPlugin + "'\n" + ClapErrorAndReport(failed)});
    failed.error = "Failed to load library, err=" + std::to_string(ERROR_MOD_NOT_FOUND);
    const std::string missing = Fixture("missing.CLAP");
    cases.push_back({missing, "info:Scanning plugin: '" + missing + "'\ninfo:Loading library...\n" +
                                  ClapErrorAndReport(failed)});
    return cases;
}

TEST(ClapProbe, EveryModuleScansToExactlyItsAnswer) {
    CTestServer server;
    // A VST 2.x shell kept loaded for its sub-plugins is freed first: one
    // plug-in library is loaded at a time.
    server.Scan(Fixture("shell.dll"));
    const SCase first = Cases()[0];
    const std::string scanning = "info:Scanning plugin: '" + first.request + "'\n";
    EXPECT_EQ(scanning + "info:Freeing cached library...\ninfo:Freed\n" + first.expected.substr(scanning.size()),
              server.Scan(first.request));
    for (const SCase& c : Cases()) {
        EXPECT_EQ(c.expected, server.Scan(c.request)) << c.request;
    }
    std::string rest;
    EXPECT_EQ(0u, server.Close(&rest));
    EXPECT_EQ("", rest);
}

// Feature lists read to their null, to 256 entries, or to the end of their
// readable memory.
TEST(ClapProbe, FeatureListsAreBounded) {
    const std::string path = Fixture("clap_features.clap");
    SClapReport report;
    report.clapVersion = "1.2.2";
    const char* const ids[] = {"org.vuziroduzo.fixture.features256", "org.vuziroduzo.fixture.features300",
                               "org.vuziroduzo.fixture.featuresnoaccess"};
    const std::vector<std::string> features[] = {std::vector<std::string>(256, "many"),
                                                 std::vector<std::string>(256, "endless"),
                                                 std::vector<std::string>(5, "near")};
    const char* const warnings[] = {"", "warn:Plugin 1: more than 256 features, reading the first 256\n",
                                    "warn:Plugin 2: features run into unreadable memory after 5 entries, cut there\n"};
    std::string descriptors;
    std::string probes;
    for (int i = 0; i < 3; ++i) {
        SClapPluginReport plugin;
        plugin.id = ids[i];
        plugin.version = "1.0";
        plugin.features = features[i];
        report.plugins.push_back(plugin);
        descriptors += Descriptor(i) + warnings[i] + "info:Found plugin: " + ids[i] + " - \n";
        probes += Create(ids[i]) + kPluginInit + kAudioPorts + kNotePorts + kDestroy;
    }
    CTestServer server;
    EXPECT_EQ(Head(path) + Entered() + kGetFactory + kCount + descriptors + probes + Ended(report), server.Scan(path));
}

TEST(ClapProbe, DemoModuleDescribesItsTwoPlugins) {
    const std::string path = WideToUtf8String(DemoPath(L"DemoClap.clap"));
    SClapReport report;
    report.clapVersion = "1.2.2";
    SClapPluginReport ducker;
    ducker.id = "com.devoradir.demos.clap-ducker";
    ducker.name = "Demo Clap Ducker";
    ducker.vendor = "Devoradir Demos";
    ducker.version = "1.1.0";
    ducker.description = "Lowers the main input while the side chain plays";
    ducker.url = "https:\\/\\/devoradir.example\\/demos";
    ducker.features = {"audio-effect", "compressor", "stereo"};
    ducker.inputs = 3;
    ducker.outputs = 2;
    ducker.mainInputs = 2;
    ducker.mainOutputs = 2;
    SClapPluginReport pad = ducker;
    pad.id = "com.devoradir.demos.clap-pad";
    pad.name = "Demo Clap Pad";
    pad.description = "A soft pad played by notes";
    pad.features = {"instrument", "synthesizer", "stereo"};
    pad.inputs = 0;
    pad.mainInputs = 0;
    pad.midiInputs = 1;
    pad.instrument = true;
    report.plugins = {ducker, pad};
    CTestServer server;
    const std::string answer = server.Scan(path);
    const std::string reportLines = ClapReportLines(report);
    ASSERT_GE(answer.size(), reportLines.size()) << answer;
    EXPECT_EQ(reportLines, answer.substr(answer.size() - reportLines.size())) << answer;
    EXPECT_EQ(std::string::npos, answer.find("warn:")) << answer;
    EXPECT_EQ(std::string::npos, answer.find("error:")) << answer;
}

// The module is entered first with its path in UTF-8 and left last; each
// plug-in is destroyed before the next one is created; the host tells who it
// is and which thread is the main one.
TEST(ClapProbe, ModuleSeesTheCallsInOrder) {
    const std::wstring folder = MakeTemporaryFolder() + L"\\Plug-ins \x00fc \x2713";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring module = folder + L"\\Fixture \x00e9.clap";
    ASSERT_TRUE(CopyFileW(FixturePath(L"clap_module.clap").c_str(), module.c_str(), FALSE));
    const std::string path = WideToUtf8String(module);
    CTestServer server;
    server.Scan(path);
    EXPECT_EQ(0u, server.Close(nullptr));
    const std::string port = "audio-ports get ";
    EXPECT_EQ("init " + path +
                  "\nget_factory clap.plugin-factory\nget_plugin_count\n"
                  "get_plugin_descriptor 0\nget_plugin_descriptor 1\nget_plugin_descriptor 2\n"
                  "create_plugin " + kEffectId + "\nplugin init 0\n"
                  "get_extension 0 clap.audio-ports\naudio-ports count 0 in\n" + port + "0 in 0\n" + port +
                  "0 in 1\naudio-ports count 0 out\n" + port + "0 out 0\nget_extension 0 clap.note-ports\ndestroy 0\n"
                  "create_plugin " + kInstrumentId + "\nplugin init 1\n"
                  "host Devoradir / Rorore Software /  / 3 / 1.2.2\n"
                  "is_main_thread true, is_audio_thread true\nown thread is_main_thread false\nclap.log null\n"
                  "get_extension 1 clap.audio-ports\naudio-ports count 1 in\naudio-ports count 1 out\n" + port +
                  "1 out 0\n" + port + "1 out 1\nget_extension 1 clap.note-ports\nnote-ports count 1 in\n"
                  "note-ports get 1 in 0\nnote-ports get 1 in 1\nnote-ports get 1 in 2\nnote-ports count 1 out\n"
                  "note-ports get 1 out 0\ndestroy 1\n"
                  "create_plugin org.vuziroduzo.fixture.bare\xff\nplugin init 2\n"
                  "get_extension 2 clap.audio-ports\nget_extension 2 clap.note-ports\ndestroy 2\ndeinit\n",
              ReadFileBytes(module + L".calls"));
    RemoveFolder(folder.substr(0, folder.rfind(L'\\')));
}

TEST(ClapCrash, EndsInADumpAndExitCodeNine) {
    struct {
        const char* fixture;
        std::string lastLines;
        DWORD exceptionCode;
    } cases[] = {
        {"clap_crash_entry_init.clap", "info:Calling clap_entry.init()...\n", kAccessViolation},
        {"clap_crash_descriptor.clap", Descriptor(1), kFixtureException},
        {"clap_crash_create.clap", Create(kInstrumentId), kAccessViolation},
        {"clap_crash_plugin_init.clap", Create(kInstrumentId) + kPluginInit, kStackOverflow},
    };
    for (const auto& c : cases) {
        const std::wstring folder = MakeTemporaryFolder();
        CTestServer server(folder);
        ExpectCrash(folder, server, c.fixture, c.lastLines, c.exceptionCode);
        RemoveFolder(folder);
    }
}

}  // namespace
