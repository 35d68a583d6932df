// A CLAP module's descriptors fill at most a fixed number of text bytes in
// all: 10,000 plug-ins of 256 long features each would otherwise ask for
// gigabytes.
#include <gtest/gtest.h>

#include "scan/clap/clap_descriptor.h"
#include "tests/scan_units/channel_capture.h"

namespace {

const char kSpent[] = "warn:Plugin texts exceed 32 MiB in all, further texts left empty\n";

TEST(ClapTextBudget, SpentOnceWithOneWarning) {
    CChannelCapture capture;
    CClapTextBudget budget;
    EXPECT_TRUE(budget.Take(kMaxClapModuleTextBytes - 10));
    EXPECT_TRUE(budget.Take(10));
    EXPECT_EQ("", capture.Take());
    EXPECT_FALSE(budget.Take(1));
    EXPECT_TRUE(budget.Take(0));
    EXPECT_FALSE(budget.Take(5));
    EXPECT_EQ(kSpent, capture.Take());
}

TEST(ClapTextBudget, DescriptorReadAfterItIsSpentKeepsNoText) {
    CChannelCapture capture;
    CClapTextBudget budget;
    budget.Take(kMaxClapModuleTextBytes - 6);
    const char* const features[] = {"instrument", "stereo", nullptr};
    const SClapPluginDescriptor descriptor = {{1, 2, 2}, "org.id", "A Name", "Vendor", nullptr, nullptr, nullptr,
                                              "1.0",     nullptr,  features};
    CClapPluginInfo plugin;
    ReadClapDescriptor(descriptor, 7, budget, plugin);
    EXPECT_STREQ(L"org.id", plugin.id.GetString());
    EXPECT_TRUE(plugin.name.IsEmpty());
    EXPECT_TRUE(plugin.vendor.IsEmpty());
    EXPECT_TRUE(plugin.version.IsEmpty());
    ASSERT_EQ(2, plugin.featureCount);
    EXPECT_TRUE(plugin.features[0].IsEmpty());
    EXPECT_TRUE(plugin.features[1].IsEmpty());
    EXPECT_FALSE(plugin.instrument);
    EXPECT_EQ(std::string(kSpent) + "info:Found plugin: org.id - \n", capture.Take());
}

}  // namespace
