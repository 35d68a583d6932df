#include "scanner/plugin_walk.h"

#include <gtest/gtest.h>

#include "module_report_samples.h"

namespace {

SPluginEntry Vst2Entry(EStatus status, int category, bool wantsMidi = false) {
    SPluginEntry entry;
    entry.request = "C:\\Plugins\\One.dll";
    entry.status = status;
    entry.report = {{"id", "4F6E6531"}, {"name", "One"},       {"vendor", "Maker"},    {"product", "P"},
                    {"version", "1.2.0.0"}, {"error", ""},     {"numInputs", 2},       {"numOutputs", 6},
                    {"wantsMidi", wantsMidi}, {"sendsMidi", true}, {"platform", "x86"}, {"audio64", false},
                    {"category", category}, {"synthEdit", false}};
    return entry;
}

TEST(PluginWalk, Vst2EntryIsOnePluginWithItsReportsValues) {
    const SPluginEntry entry = Vst2Entry(EStatus::Ok, 2, true);
    const std::vector<SPluginView> plugins = PluginsOfEntry(entry);
    ASSERT_EQ(1u, plugins.size());
    const SPluginView& plugin = plugins[0];
    EXPECT_EQ(&entry, plugin.entry);
    EXPECT_EQ("vst2", plugin.format);
    EXPECT_EQ("4F6E6531", plugin.id);
    EXPECT_EQ("One", plugin.name);
    EXPECT_EQ("Maker", plugin.vendor);
    EXPECT_EQ("1.2.0.0", plugin.version);
    EXPECT_EQ(EPluginKind::Instrument, plugin.kind);
    EXPECT_EQ(2, plugin.inputs);
    EXPECT_EQ(6, plugin.outputs);
    EXPECT_EQ(1, plugin.midiInputs);
    EXPECT_EQ(1, plugin.midiOutputs);
}

TEST(PluginWalk, Vst2KindFollowsTheCategory) {
    const struct {
        int category;
        EPluginKind kind;
    } cases[] = {{1, EPluginKind::Effect},     {2, EPluginKind::Instrument}, {3, EPluginKind::Other},
                 {4, EPluginKind::Effect},     {8, EPluginKind::Effect},     {9, EPluginKind::Other},
                 {11, EPluginKind::Other}};
    for (const auto& c : cases) {
        const std::vector<SPluginView> plugins = PluginsOfEntry(Vst2Entry(EStatus::Ok, c.category));
        ASSERT_EQ(1u, plugins.size()) << c.category;
        EXPECT_EQ(c.kind, plugins[0].kind) << c.category;
    }
    EXPECT_STREQ("instrument", KindName(EPluginKind::Instrument));
    EXPECT_STREQ("effect", KindName(EPluginKind::Effect));
    EXPECT_STREQ("other", KindName(EPluginKind::Other));
}

TEST(PluginWalk, EntriesThatAreNoPluginGiveNone) {
    SPluginEntry crashedEntry = Vst2Entry(EStatus::Crashed, 1);
    crashedEntry.report = nullptr;
    const SPluginEntry& crashed = crashedEntry;
    const SPluginEntry refused = Vst2Entry(EStatus::Error, -1);
    const SPluginEntry shell = Vst2Entry(EStatus::Ok, 10);
    for (const SPluginEntry* entry : {&crashed, &refused, &shell}) {
        EXPECT_TRUE(PluginsOfEntry(*entry).empty()) << StatusName(entry->status);
    }
    const SPluginEntry synth = Vst2Entry(EStatus::Ok, 2);
    std::vector<std::string> seen;
    ForEachPlugin({&crashed, &synth, &shell, &synth}, [&](const SPluginView& plugin) { seen.push_back(plugin.name); });
    EXPECT_EQ((std::vector<std::string>{"One", "One"}), seen);
}

using nlohmann::ordered_json;

SPluginEntry ModuleEntry(EPluginFormat format, const ordered_json& report, EStatus status = EStatus::Ok) {
    SPluginEntry entry;
    entry.request = format == EPluginFormat::Clap ? "C:\\Plugins\\Demo.clap" : "C:\\Plugins\\Demo.vst3";
    entry.format = format;
    entry.status = status;
    entry.report = report;
    return entry;
}

TEST(PluginWalk, ClapEntryIsOnePluginPerDescriptorWithItsOwnError) {
    ordered_json report = ClapReportSample();
    report["plugins"][1]["error"] = "create_plugin returned null";
    const SPluginEntry entry = ModuleEntry(EPluginFormat::Clap, report);
    const std::vector<SPluginView> plugins = PluginsOfEntry(entry);
    ASSERT_EQ(2u, plugins.size());
    EXPECT_EQ(&entry, plugins[1].entry);
    EXPECT_EQ(1u, plugins[1].index);
    EXPECT_EQ("clap", plugins[1].format);
    EXPECT_EQ("com.example.synth", plugins[1].id);
    EXPECT_EQ("Demo Synth", plugins[1].name);
    EXPECT_EQ("Demo Vendor", plugins[1].vendor);
    EXPECT_EQ("1.0.0", plugins[1].version);
    EXPECT_EQ(EPluginKind::Instrument, plugins[1].kind);
    EXPECT_EQ(0, plugins[1].inputs);
    EXPECT_EQ(2, plugins[1].outputs);
    EXPECT_EQ(1, plugins[1].midiInputs);
    EXPECT_EQ(0, plugins[1].midiOutputs);
    EXPECT_EQ("create_plugin returned null", plugins[1].error);
    EXPECT_EQ("Demo Effect", plugins[0].name);
    EXPECT_EQ(3, plugins[0].inputs);
    EXPECT_EQ(EPluginKind::Effect, plugins[0].kind);
    EXPECT_EQ("", plugins[0].error);
}

TEST(PluginWalk, Vst3EntryIsOnePluginPerAudioModuleClass) {
    const SPluginEntry entry = ModuleEntry(EPluginFormat::Vst3, Vst3ReportSample());
    const std::vector<SPluginView> plugins = PluginsOfEntry(entry);
    ASSERT_EQ(2u, plugins.size());  // the controller is no plug-in
    EXPECT_EQ("vst3", plugins[0].format);
    EXPECT_EQ("0123456789ABCDEF0123456789ABCDEF", plugins[0].id);
    EXPECT_EQ("Demo Synth", plugins[0].name);
    EXPECT_EQ(EPluginKind::Instrument, plugins[0].kind);
    EXPECT_EQ(1, plugins[0].midiInputs);
    EXPECT_EQ("FEDCBA9876543210FEDCBA9876543210", plugins[1].id);
    EXPECT_EQ(1u, plugins[1].index);
    EXPECT_EQ(EPluginKind::Effect, plugins[1].kind);
    EXPECT_EQ(3, plugins[1].inputs);
    EXPECT_EQ(2, plugins[1].outputs);
}

// The kind of the sample's first plug-in (CLAP) or effect class (VST3) with
// these categories (features, sub-categories) and buses.
EPluginKind KindOf(EPluginFormat format, const ordered_json& categories, bool instrument, int inputs,
                   int midiInputs) {
    const bool clap = format == EPluginFormat::Clap;
    ordered_json report = clap ? ClapReportSample() : Vst3ReportSample();
    ordered_json& plugin = clap ? report["plugins"][0] : report["classes"][1];
    plugin[clap ? "features" : "subCategories"] = categories;
    plugin["instrument"] = instrument;
    plugin["inputs"] = inputs;
    plugin["midiInputs"] = midiInputs;
    const std::vector<SPluginView> plugins = PluginsOfEntry(ModuleEntry(format, report));
    EXPECT_EQ(2u, plugins.size()) << categories.dump();
    return plugins.size() == 2 ? plugins[clap ? 0 : 1].kind : EPluginKind::Instrument;
}

TEST(PluginWalk, ModuleKindsFollowTheMainCategoryElseTheBuses) {
    const EPluginFormat clap = EPluginFormat::Clap;
    const EPluginFormat vst3 = EPluginFormat::Vst3;
    const struct {
        EPluginFormat format;
        ordered_json categories;
        bool instrument;
        int inputs;
        int midiInputs;
        EPluginKind kind;
    } cases[] = {
        {clap, {"instrument", "synthesizer"}, true, 0, 1, EPluginKind::Instrument},
        {clap, {"instrument"}, false, 2, 0, EPluginKind::Instrument},  // the feature alone says so
        {clap, {"audio-effect", "stereo"}, false, 2, 0, EPluginKind::Effect},
        {clap, {"analyzer", "audio-effect"}, false, 2, 0, EPluginKind::Effect},
        {clap, {"analyzer"}, false, 2, 0, EPluginKind::Other},
        {clap, {"note-effect"}, false, 0, 1, EPluginKind::Other},
        {clap, {"note-detector"}, false, 2, 0, EPluginKind::Other},
        {clap, {"stereo"}, false, 2, 0, EPluginKind::Effect},             // no main category: audio through
        {clap, ordered_json::array(), false, 0, 1, EPluginKind::Instrument},  // notes in, audio out
        {clap, {"utility"}, false, 0, 0, EPluginKind::Other},
        {vst3, {"Instrument", "Synth"}, true, 0, 1, EPluginKind::Instrument},
        {vst3, {"Fx", "Instrument"}, false, 2, 1, EPluginKind::Instrument},
        {vst3, {"Fx", "Delay"}, false, 2, 0, EPluginKind::Effect},
        {vst3, {"Fx", "Analyzer"}, false, 2, 0, EPluginKind::Effect},
        {vst3, {"Spatial"}, false, 2, 0, EPluginKind::Effect},
        {vst3, {"Synth"}, false, 0, 1, EPluginKind::Instrument},  // no main category: notes in, audio out
        {vst3, ordered_json::array(), false, 2, 0, EPluginKind::Effect},
        {vst3, {"Tools"}, false, 0, 0, EPluginKind::Other},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.kind, KindOf(c.format, c.categories, c.instrument, c.inputs, c.midiInputs))
            << FormatName(c.format) << " " << c.categories.dump();
    }
}

TEST(PluginWalk, ModulesThatFailedOrHoldNoPluginGiveNone) {
    ordered_json failed = ClapReportSample();
    failed["error"] = "clap_entry.init() returned false";
    ordered_json controllersOnly = Vst3ReportSample();
    controllersOnly["classes"].erase(0);
    controllersOnly["classes"].erase(0);
    const SPluginEntry cases[] = {
        ModuleEntry(EPluginFormat::Clap, failed, EStatus::Error),
        ModuleEntry(EPluginFormat::Vst3, controllersOnly),
        ModuleEntry(EPluginFormat::Clap, nullptr, EStatus::Crashed),
        // A report of another format than the entry's is not walked as its own.
        ModuleEntry(EPluginFormat::Clap, Vst3ReportSample()),
    };
    for (const SPluginEntry& entry : cases) {
        EXPECT_TRUE(PluginsOfEntry(entry).empty()) << entry.report.dump();
    }
    const SPluginEntry clap = ModuleEntry(EPluginFormat::Clap, ClapReportSample());
    const SPluginEntry vst3 = ModuleEntry(EPluginFormat::Vst3, Vst3ReportSample());
    const SPluginEntry vst2 = Vst2Entry(EStatus::Ok, 1);
    std::vector<std::string> seen;
    ForEachPlugin({&clap, &cases[0], &vst2, &vst3},
                  [&](const SPluginView& plugin) { seen.push_back(plugin.format + ":" + plugin.name); });
    EXPECT_EQ((std::vector<std::string>{"clap:Demo Effect", "clap:Demo Synth", "vst2:One", "vst3:Demo Synth",
                                        "vst3:Demo Effect"}),
              seen);
}

}  // namespace
