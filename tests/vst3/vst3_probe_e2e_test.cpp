// VST3 modules and bundles scanned through the real server: every answer byte
// for byte, and the calls the module received.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/scan_client.h"
#include "tests/scan/scan_transcript.h"
#include "tests/vst3/vst3_transcript.h"

namespace {

const std::string kBinaryFolder = PlatformName() == "x64" ? "x86_64-win" : "x86-win";

SVst3Report Failed(const std::string& binary, const std::string& error) {
    SVst3Report report;
    report.binary = Escaped(binary);
    report.error = error;
    return report;
}

// A single-file module of the standard classes: InitDll, the road, ExitDll.
std::string ModuleAnswer(const std::string& path, const std::string& road, const SVst3Report& report) {
    return ScanningLine(path) + kLoadingLine + CallingLine("InitDll()") + road + CallingLine("ExitDll()") +
           kFreeingLines + Vst3ErrorAndReport(report);
}

SVst3Report OlderVersionReport(const std::string& path, const std::string& version) {
    SVst3Report report = StandardReport(path);
    report.flags = 0;
    if (version.empty()) {
        return report;
    }
    // The first version tells neither vendor, version nor anything after the name.
    for (SVst3Class& c : report.classes) {
        c.vendor = "Fixture Vendor";
        c.version = version;
        c.sdkVersion = "";
        c.subCategories.clear();
        c.classFlags = 0;
        c.instrument = false;
    }
    return report;
}

std::string FirstVersionRoad() {
    const SBusCounts instrumentBuses = {0, 2, 1, 0};
    const SBusCounts effectBuses = {3, 2, 0, 1};
    return FactoryOpening(1) + ClassInfoLine(1, 0) + ClassInfoLine(1, 1) + ClassInfoLine(1, 2) +
           ComponentLines(StandardInstrument().id, StandardHostLines(StandardInstrument().id), instrumentBuses) +
           ComponentLines(StandardEffect().id, "", effectBuses) + FactoryClosing(1);
}

SVst3Report UnterminatedReport(const std::string& path) {
    SVst3Report report = StandardReport(path);
    report.vendor = std::string(64, 'V');
    report.url = std::string(256, 'U');
    report.email = std::string(128, 'E');
    SVst3Class instrument = StandardInstrument();
    instrument.name = std::string(63, 'N') + "\\ufffd";
    instrument.vendor = std::string(64, 'V');
    instrument.version = std::string(64, '9');
    instrument.sdkVersion = std::string(64, 'K');
    instrument.subCategories = {"Instrument", std::string(116, 'S') + "\\ufffd"};
    SVst3Class oddCategory = StandardController();
    oddCategory.category = std::string(32, 'C');
    oddCategory.vendor = report.vendor;
    report.classes = {instrument, oddCategory};
    return report;
}

std::string UnterminatedRoad() {
    const SBusCounts instrumentBuses = {0, 2, 1, 0};
    return FactoryOpening(3) + ClassInfoLine(3, 0) + ClassInfoLine(3, 1) +
           ComponentLines(StandardInstrument().id, StandardHostLines(StandardInstrument().id), instrumentBuses) +
           FactoryClosing(3);
}

// The failing fixture's classes are copies of the standard effect.
SVst3Class FailingClass(int number, const std::string& name, const std::string& error) {
    SVst3Class c = StandardEffect();
    c.id = "463358466961736C0000000" + std::to_string(number) + "00000000";
    c.name = name;
    c.error = error;
    if (!error.empty()) {
        c.inputs = c.outputs = c.mainInputs = c.mainOutputs = c.cvInputs = c.cvOutputs = c.midiOutputs = 0;
    }
    return c;
}

SVst3Report FailingReport(const std::string& path) {
    SVst3Report report = StandardReport(path);
    SVst3Class refusesBus = FailingClass(4, "Fixture Refuses A Bus", "");
    refusesBus.outputs = 2;
    refusesBus.cvOutputs = 0;
    refusesBus.error = "IComponent::getBusInfo(audio, output, 1) failed with result 80070057";
    SVst3Class manyBuses = FailingClass(5, "Fixture Many Buses", "");
    manyBuses.inputs = manyBuses.outputs = 128;
    manyBuses.mainInputs = manyBuses.mainOutputs = 2;
    manyBuses.cvInputs = manyBuses.cvOutputs = 0;
    manyBuses.midiInputs = manyBuses.midiOutputs = 64;
    report.classes = {
        FailingClass(1, "Fixture Not Created", "IPluginFactory::createInstance failed with result 80004002"),
        FailingClass(2, "Fixture Null Object", "IPluginFactory::createInstance gave no object"),
        FailingClass(3, "Fixture Not Initialised", "IComponent::initialize failed with result 00000001"),
        refusesBus,
        manyBuses,
        FailingClass(6, "Fixture Older Info", ""),
    };
    return report;
}

std::string ManyBusLines() {
    std::string lines;
    for (const char* asked : {"audio, input", "audio, output", "event, input", "event, output"}) {
        lines += CallingLine(std::string("IComponent::getBusCount(") + asked + ")");
        lines += std::string("warn:IComponent::getBusCount(") + asked + ") answered 65, reading the first 64\n";
        for (int index = 0; index < 64; ++index) {
            lines += CallingLine(std::string("IComponent::getBusInfo(") + asked + ", " + std::to_string(index) + ")");
        }
    }
    return lines;
}

std::string FailingRoad(const SVst3Report& report) {
    const SBusCounts effectBuses = {3, 2, 0, 1};
    const std::vector<SVst3Class>& c = report.classes;
    std::string road = FactoryOpening(3);
    for (int index = 0; index < 5; ++index) {
        road += ClassInfoLine(3, index);
    }
    road += ClassInfoLine(3, 5) + CallingLine("IPluginFactory2::getClassInfo2(5)");
    road += ClassInfoLine(3, 6) + CallingLine("IPluginFactory2::getClassInfo2(6)") +
            CallingLine("IPluginFactory::getClassInfo(6)") +
            "warn:No info for class 6 (IPluginFactory::getClassInfo failed with result 80070057), leaving it out\n";
    const auto create = [](const SVst3Class& created) {
        return CallingLine("IPluginFactory::createInstance(" + created.id + ", IComponent)");
    };
    road += create(c[0]) + create(c[1]);
    road += create(c[2]) + CallingLine("IComponent::initialize()") + CallingLine("IComponent::release()");
    road += ComponentLines(c[3].id, "", effectBuses);
    road += create(c[4]) + CallingLine("IComponent::initialize()") + ManyBusLines() +
            CallingLine("IComponent::terminate()") + CallingLine("IComponent::release()");
    road += ComponentLines(c[5].id, "", effectBuses);
    return road + FactoryClosing(3);
}

std::string CountedAnswer(const std::string& path) {
    SVst3Report report = StandardReport(path);
    std::string road = FactoryOpening(3) + "warn:IPluginFactory::countClasses answered 10001, reading the first 10000\n";
    report.classes.clear();
    for (int index = 0; index < 10000; ++index) {
        road += ClassInfoLine(3, index);
        SVst3Class counted = StandardController();
        char number[9];
        std::snprintf(number, sizeof(number), "%08X", static_cast<unsigned>(index));
        counted.id = std::string("43335846756F746E") + number + "00000000";
        counted.name = "Class " + std::to_string(index);
        report.classes.push_back(counted);
    }
    return ModuleAnswer(path, road + FactoryClosing(3), report);
}

struct SCase {
    std::string name;
    std::string request;
    std::string expected;
};

std::vector<SCase> Cases() {
    std::vector<SCase> cases;
    const auto module = [&cases](const std::string& name, const std::string& road, const SVst3Report& report) {
        const std::string path = Vst3Fixture(name);
        cases.push_back({name, path, ModuleAnswer(path, road, report)});
    };
    const auto failedModule = [&cases](const std::string& name, const std::string& calls, const std::string& error) {
        const std::string path = Vst3Fixture(name);
        cases.push_back({name, path,
                         ScanningLine(path) + kLoadingLine + calls + kFreeingLines +
                             Vst3ErrorAndReport(Failed(path, error))});
    };
    const std::string standard = Vst3Fixture("standard.vst3");
    module("standard.vst3", StandardRoad(3), StandardReport(standard));
    module("second_version.vst3", StandardRoad(2), OlderVersionReport(Vst3Fixture("second_version.vst3"), ""));
    module("first_version.vst3", FirstVersionRoad(), OlderVersionReport(Vst3Fixture("first_version.vst3"), "3.1.4.1"));
    module("unterminated.vst3", UnterminatedRoad(), UnterminatedReport(Vst3Fixture("unterminated.vst3")));
    const SVst3Report failing = FailingReport(Vst3Fixture("failing_classes.vst3"));
    module("failing_classes.vst3", FailingRoad(failing), failing);
    SVst3Report noClasses = StandardReport(Vst3Fixture("no_classes.vst3"));
    noClasses.classes.clear();
    noClasses.error = "The factory has no class";
    module("no_classes.vst3", FactoryOpening(3) + FactoryClosing(3), noClasses);

    failedModule("init_refuses.vst3", CallingLine("InitDll()"),
                 "InitDll returned false: the module refuses to be used");
    failedModule("no_factory_export.vst3", CallingLine("InitDll()") + CallingLine("ExitDll()"),
                 "No GetPluginFactory export, not a VST3 module");
    failedModule("null_factory.vst3",
                 CallingLine("InitDll()") + CallingLine("GetPluginFactory()") + CallingLine("ExitDll()"),
                 "GetPluginFactory gave no factory");
    const std::string missing = Vst3Fixture("missing.vst3");
    cases.push_back({"missing.vst3", missing,
                     ScanningLine(missing) + kLoadingLine +
                         Vst3ErrorAndReport(Failed(missing, "Failed to load library, err=126"))});

    // Faults in clean-up calls cost a warning, not the report.
    const std::string instrumentTerminate = CallingLine("IComponent::terminate()");
    std::string road = StandardRoad(3);
    road.insert(road.find(instrumentTerminate) + instrumentTerminate.size(),
                "warn:IComponent::terminate raised exception C0000005, ignoring\n");
    module("terminate_fault.vst3", road, StandardReport(Vst3Fixture("terminate_fault.vst3")));
    const std::string effectRelease = CallingLine("IComponent::release()");
    road = StandardRoad(3);
    road.insert(road.rfind(effectRelease) + effectRelease.size(),
                "warn:IComponent::release raised exception E0F1C0DE, ignoring\n");
    module("release_raise.vst3", road, StandardReport(Vst3Fixture("release_raise.vst3")));
    const std::string overflow = Vst3Fixture("exit_dll_overflow.vst3");
    cases.push_back({"exit_dll_overflow.vst3", overflow,
                     ScanningLine(overflow) + kLoadingLine + CallingLine("InitDll()") + StandardRoad(3) +
                         CallingLine("ExitDll()") + "warn:ExitDll raised exception C00000FD, ignoring\n" +
                         kFreeingLines + Vst3ErrorAndReport(StandardReport(overflow))});

    // Bundles: the binary for this machine, or an error naming where it was looked for.
    const std::string bundle = Vst3Fixture("Bundled.vst3");
    const std::string binary = bundle + "\\Contents\\" + kBinaryFolder + "\\Bundled.vst3";
    cases.push_back({"Bundled.vst3", bundle,
                     ScanningLine(bundle) + "info:Bundle: using its " + kBinaryFolder + " binary '" + binary +
                         "'\n" + kLoadingLine + StandardRoad(3) + kFreeingLines +
                         Vst3ErrorAndReport(StandardReport(binary))});
    const std::string foreign = Vst3Fixture("Foreign.vst3");
    cases.push_back({"Foreign.vst3", foreign,
                     ScanningLine(foreign) +
                         Vst3ErrorAndReport(Failed("", "Bundle has no " + kBinaryFolder +
                                                           " binary: no file 'Foreign.vst3' in '" + foreign +
                                                           "\\Contents\\" + kBinaryFolder + "'"))});
    const std::string subPlugin = standard + ">1F";
    cases.push_back({"sub-plugin request", subPlugin,
                     ScanningLine(subPlugin) +
                         Vst3ErrorAndReport(Failed("", "Sub-plugin requests belong to VST 2.x shells"))});
    return cases;
}

TEST(Vst3Probe, EveryFixtureScansToExactlyItsAnswer) {
    CTestServer server;
    for (const SCase& c : Cases()) {
        EXPECT_EQ(c.expected, server.Scan(c.request)) << c.name;
    }
    std::string rest;
    EXPECT_EQ(0u, server.Close(&rest));
    EXPECT_EQ("", rest);
}

// 10,001 classes: the first 10,000 are read and reported, with a warning.
TEST(Vst3Probe, ClassesPastTheBoundAreLeftOut) {
    CTestServer server;
    const std::string path = Vst3Fixture("counted_classes.vst3");
    const std::string expected = CountedAnswer(path);
    // Long, but never silent for long.
    ASSERT_TRUE(server.Client().Send(path + "\n"));
    std::string answer;
    ASSERT_TRUE(server.Client().WaitForReadyUntilSilent(30000, &answer)) << server.Client().Error();
    size_t differ = 0;
    while (differ < expected.size() && differ < answer.size() && expected[differ] == answer[differ]) {
        ++differ;
    }
    EXPECT_EQ(expected.size(), differ) << "the answers part at byte " << differ << ":\n"
                                       << answer.substr(differ < 200 ? 0 : differ - 200, 400);
    EXPECT_EQ(expected.size(), answer.size());
}

std::string StandardCalls() {
    std::string calls =
        "InitDll\nGetPluginFactory\nfactory getFactoryInfo\nfactory queryInterface IPluginFactory3\n"
        "factory setHostContext\nfactory countClasses\n"
        "factory getClassInfoUnicode 0\nfactory getClassInfoUnicode 1\nfactory getClassInfoUnicode 2\n";
    // The instrument asks the host for its name, an interface and an object
    // the host does not have, and keeps a reference to the context.
    calls +=
        "factory createInstance 0 IComponent\ncomponent initialize Fixture Instrument \xE2\x99\xAA\n"
        "host queryInterface IHostApplication 00000000\nhost getName 00000000 Devoradir\n"
        "host queryInterface unknown 80004002 null\nhost createInstance 00000001 null\n"
        "component getBusCount 0 0\ncomponent getBusCount 0 1\ncomponent getBusInfo 0 1 0\n"
        "component getBusInfo 0 1 1\ncomponent getBusCount 1 0\ncomponent getBusInfo 1 0 0\n"
        "component getBusCount 1 1\ncomponent terminate\ncomponent release\n";
    calls +=
        "factory createInstance 1 IComponent\ncomponent initialize Fixture Effect \xF0\x9F\x8E\xB9\n"
        "component getBusCount 0 0\ncomponent getBusInfo 0 0 0\ncomponent getBusInfo 0 0 1\n"
        "component getBusInfo 0 0 2\ncomponent getBusCount 0 1\ncomponent getBusInfo 0 1 0\n"
        "component getBusInfo 0 1 1\ncomponent getBusCount 1 0\ncomponent getBusCount 1 1\n"
        "component getBusInfo 1 1 0\ncomponent terminate\ncomponent release\n";
    // Each reference taken is given back once: the factory's count ends at 0.
    return calls + "factory release, 1 left\nfactory release, 0 left\nExitDll\n";
}

TEST(Vst3Probe, ModuleSeesItsCallsInOrderAndGetsEveryReferenceBack) {
    const struct {
        const char* module;
        std::string calls;
    } cases[] = {
        {"standard.vst3", StandardCalls()},
        {"init_refuses.vst3", "InitDll\n"},
        {"no_factory_export.vst3", "InitDll\nExitDll\n"},
        {"null_factory.vst3", "InitDll\nGetPluginFactory\nExitDll\n"},
        {"no_classes.vst3",
         "InitDll\nGetPluginFactory\nfactory getFactoryInfo\nfactory queryInterface IPluginFactory3\n"
         "factory setHostContext\nfactory countClasses\nfactory release, 1 left\nfactory release, 0 left\n"
         "ExitDll\n"},
    };
    CTestServer server;
    for (const auto& c : cases) {
        const std::string module = std::string("vst3\\") + c.module;
        ClearCallLog(module);
        server.Scan(Vst3Fixture(c.module));
        EXPECT_EQ(c.calls, CallLog(module)) << c.module;
    }
    // The first version: asked for the later ones, which it does not have.
    ClearCallLog("vst3\\first_version.vst3");
    server.Scan(Vst3Fixture("first_version.vst3"));
    const std::string calls = CallLog("vst3\\first_version.vst3");
    EXPECT_NE(std::string::npos, calls.find("factory queryInterface IPluginFactory3\n"
                                            "factory queryInterface IPluginFactory2\nfactory countClasses\n"
                                            "factory getClassInfo 0\n"))
        << calls;
    EXPECT_NE(std::string::npos, calls.find("component release\nfactory release, 0 left\nExitDll\n")) << calls;
}

// A VST3 request frees the VST 2.x shell kept loaded before it, and leaves
// VST 2.x answers as they were.
TEST(Vst3Probe, SharesTheServerWithVst2Requests) {
    CTestServer server;
    const std::string effect = Fixture("effect.dll");
    const std::string effectAnswer = server.Scan(effect);
    server.Scan(Fixture("shell.dll"));
    const std::string standard = Vst3Fixture("standard.vst3");
    EXPECT_EQ(ScanningLine(standard) + "info:Freeing cached library...\ninfo:Freed\n" + kLoadingLine +
                  CallingLine("InitDll()") + StandardRoad(3) + CallingLine("ExitDll()") + kFreeingLines +
                  Vst3ErrorAndReport(StandardReport(standard)),
              server.Scan(standard));
    EXPECT_EQ(effectAnswer, server.Scan(effect));
}

}  // namespace
