#include "scanner/plugin_walk.h"

#include <gtest/gtest.h>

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

}  // namespace
