#include "tests/scanner/walked_plugins.h"

#include <gtest/gtest.h>

void ExpectPlugins(const SPluginEntry& entry, const std::string& format, const std::vector<SWalked>& expected) {
    const std::vector<SPluginView> plugins = PluginsOfEntry(entry);
    ASSERT_EQ(expected.size(), plugins.size()) << entry.request;
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(entry.request + " plug-in " + std::to_string(i));
        EXPECT_EQ(format, plugins[i].format);
        EXPECT_EQ(expected[i].id, plugins[i].id);
        EXPECT_EQ(expected[i].name, plugins[i].name);
        EXPECT_EQ(expected[i].kind, plugins[i].kind);
        EXPECT_EQ(expected[i].inputs, plugins[i].inputs);
        EXPECT_EQ(expected[i].outputs, plugins[i].outputs);
        EXPECT_EQ(expected[i].midiInputs, plugins[i].midiInputs);
        EXPECT_EQ(expected[i].error, plugins[i].error);
    }
}
