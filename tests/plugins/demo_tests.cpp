// The demo plug-ins are the first thing a newcomer scans: each must answer
// what it claims to be, and the bundle must hand out each of its plug-ins.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#include "scan/vst2.h"
#include "tests/plugins/test_host.h"

namespace {

class CLoadedDemo {
public:
    explicit CLoadedDemo(const char* name)
        : m_module(LoadLibraryW(BuiltPluginPath(L"demo", name).c_str())) {}
    ~CLoadedDemo() {
        if (m_module) {
            FreeLibrary(m_module);
        }
    }
    HMODULE Module() const { return m_module; }

private:
    HMODULE m_module;
};

struct SDemoAnswers {
    std::string name;
    int32_t uniqueID;
    int32_t category;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags;
    intptr_t receiveVstMidiEvent;
};

void ExpectAnswers(AEffect* effect, const SDemoAnswers& expected) {
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->magic, kEffectMagic);
    EXPECT_EQ(QueryText(effect, effGetEffectName), expected.name);
    EXPECT_EQ(QueryText(effect, effGetVendorString), "Devoradir Demos");
    EXPECT_EQ(effect->uniqueID, expected.uniqueID);
    EXPECT_EQ(Dispatch(effect, effGetPlugCategory), expected.category);
    EXPECT_EQ(effect->numInputs, expected.numInputs);
    EXPECT_EQ(effect->numOutputs, expected.numOutputs);
    EXPECT_EQ(effect->flags, expected.flags);
    char ability[] = "receiveVstMidiEvent";
    EXPECT_EQ(Dispatch(effect, effCanDo, ability), expected.receiveVstMidiEvent);
    char sending[] = "sendVstMidiEvent";
    EXPECT_EQ(Dispatch(effect, effCanDo, sending), -1);
    EXPECT_EQ(Dispatch(effect, effGetVendorVersion), 1100);
}

TEST(DemoPluginTest, EffectAndInstrumentDescribeThemselves) {
    CLoadedDemo echo("DemoEcho");
    AEffect* effect = EnterPlugin(echo.Module(), "VSTPluginMain");
    ExpectAnswers(effect, {"Demo Echo", 0x446D4563, kPlugCategEffect, 2, 2, 0, -1});
    Dispatch(effect, effClose);

    CLoadedDemo synth("DemoSynth");
    effect = EnterPlugin(synth.Module(), "VSTPluginMain");
    ExpectAnswers(effect, {"Demo Synth", 0x446D5379, kPlugCategSynth, 0, 2, effFlagsIsSynth, 1});
    Dispatch(effect, effClose);
}

TEST(DemoPluginTest, BundleNamesItsPluginsAndBuildsEachById) {
    CLoadedDemo bundle("DemoBundle");
    g_testHostCurrentId = 0;
    AEffect* shell = EnterPlugin(bundle.Module(), "VSTPluginMain");
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(QueryText(shell, effGetEffectName), "Demo Bundle");
    EXPECT_EQ(Dispatch(shell, effGetPlugCategory), kPlugCategShell);
    ExpectSubPlugins(AskSubPlugins(shell, 10), {{0x44624368, "Demo Bundle Chorus"},
                                                {0x44625276, "Demo Bundle Reverb"},
                                                {0x4462506E, "Demo Bundle Piano"},
                                                {0, ""}});
    Dispatch(shell, effClose);

    const SDemoAnswers bundled[] = {
        {"Demo Bundle Chorus", 0x44624368, kPlugCategEffect, 2, 2, 0, -1},
        {"Demo Bundle Reverb", 0x44625276, kPlugCategEffect, 2, 2, 0, -1},
        {"Demo Bundle Piano", 0x4462506E, kPlugCategSynth, 0, 2, effFlagsIsSynth, 1},
    };
    for (const SDemoAnswers& expected : bundled) {
        SCOPED_TRACE(expected.name);
        g_testHostCurrentId = expected.uniqueID;
        AEffect* effect = EnterPlugin(bundle.Module(), "VSTPluginMain");
        ExpectAnswers(effect, expected);
        ASSERT_NE(effect, nullptr);
        Dispatch(effect, effClose);
    }

    g_testHostCurrentId = 0x12345678;
    EXPECT_EQ(EnterPlugin(bundle.Module(), "VSTPluginMain"), nullptr);
    g_testHostCurrentId = 0;
}

}  // namespace
