#include "scan/audio_master_callback.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "channel_capture.h"

namespace {

const unsigned char kGuard = 0xA5;

// A buffer filled with guard bytes, larger than any text the host copies.
struct SGuardedBuffer {
    unsigned char bytes[128];
    SGuardedBuffer() { std::memset(bytes, kGuard, sizeof(bytes)); }
    // Index of the first byte from `from` on that is no longer a guard, or -1.
    int FirstTouchedFrom(int from) const {
        for (int i = from; i < static_cast<int>(sizeof(bytes)); ++i) {
            if (bytes[i] != kGuard) {
                return i;
            }
        }
        return -1;
    }
};

intptr_t Call(int32_t opcode, void* data) {
    // Index, value and float are ignored: pass values that would show if not.
    return AudioMasterCallback(nullptr, opcode, 7, 9, data, 0.5f);
}

std::string CallbackLine(int32_t opcode, const char* name) {
    return "info:Audio master callback: " + std::to_string(opcode) + " - " + name + "\n";
}

std::string UnhandledLines(int32_t opcode, const char* name) {
    return CallbackLine(opcode, name) + "warn:Unhandled audioMaster opCode - " + std::to_string(opcode) + "\n";
}

class AudioMasterCallbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(capture.IsOpen());
        g_currentShellId = 0;
        g_pluginWantsMidi = false;
    }
    void TearDown() override {
        g_currentShellId = 0;
        g_pluginWantsMidi = false;
    }
    CChannelCapture capture;
};

TEST_F(AudioMasterCallbackTest, OpcodesGiveTheirAnswersAndLinesAndLeaveDataAlone) {
    const struct {
        int32_t opcode;
        intptr_t answer;
        std::string lines;
    } cases[] = {
        {0, 0, CallbackLine(0, "audioMasterAutomate")},
        {1, 2400, CallbackLine(1, "audioMasterVersion")},
        {2, 0, CallbackLine(2, "audioMasterCurrentId")},
        {3, 0, UnhandledLines(3, "audioMasterIdle")},
        {4, 0, UnhandledLines(4, "audioMasterPinConnected")},
        {5, 0, UnhandledLines(5, "<unknown>")},
        {7, 0, UnhandledLines(7, "audioMasterGetTime")},
        {13, 0, UnhandledLines(13, "audioMasterIOChanged")},
        {14, 1, CallbackLine(14, "audioMasterNeedIdle")},
        {15, 0, UnhandledLines(15, "audioMasterSizeWindow")},
        {16, 44100, CallbackLine(16, "audioMasterGetSampleRate")},
        {17, 512, CallbackLine(17, "audioMasterGetBlockSize")},
        {18, 0, UnhandledLines(18, "audioMasterGetInputLatency")},
        {22, 0, UnhandledLines(22, "audioMasterWillReplaceOrAccumulate")},
        {23, 4, CallbackLine(23, "audioMasterGetCurrentProcessLevel")},
        {24, 0, UnhandledLines(24, "audioMasterGetAutomationState")},
        {31, 0, UnhandledLines(31, "audioMasterGetOutputSpeakerArrangement")},
        {34, 3, CallbackLine(34, "audioMasterGetVendorVersion")},
        {35, 0, UnhandledLines(35, "audioMasterVendorSpecific")},
        {36, 0, UnhandledLines(36, "audioMasterSetIcon")},
        {38, 0, UnhandledLines(38, "audioMasterGetLanguage")},
        {49, 0, UnhandledLines(49, "audioMasterGetInputSpeakerArrangement")},
        {50, 0, UnhandledLines(50, "<unknown>")},
        {-1, 0, UnhandledLines(-1, "<unknown>")},
        {INT_MIN, 0, UnhandledLines(INT_MIN, "<unknown>")},
        {INT_MAX, 0, UnhandledLines(INT_MAX, "<unknown>")},
    };
    for (const auto& c : cases) {
        SGuardedBuffer data;
        EXPECT_EQ(c.answer, Call(c.opcode, data.bytes)) << "opcode " << c.opcode;
        EXPECT_EQ(c.lines, capture.Take()) << "opcode " << c.opcode;
        EXPECT_EQ(-1, data.FirstTouchedFrom(0)) << "opcode " << c.opcode << " wrote through its data";
        EXPECT_FALSE(g_pluginWantsMidi) << "opcode " << c.opcode;
    }
}

TEST_F(AudioMasterCallbackTest, WantMidiAnswersZeroAndRecordsTheWish) {
    EXPECT_EQ(0, Call(6, nullptr));
    EXPECT_TRUE(g_pluginWantsMidi);
    EXPECT_EQ(CallbackLine(6, "audioMasterWantMidi"), capture.Take());
    EXPECT_EQ(0, Call(6, nullptr));
    EXPECT_TRUE(g_pluginWantsMidi) << "a second call keeps it set";
}

TEST_F(AudioMasterCallbackTest, CurrentIdAnswersThePublishedShellIdBitForBit) {
    const uint32_t ids[] = {0, 1, 0x12345678, 0x80000001, 0xFFFFFFFF};
    for (uint32_t id : ids) {
        g_currentShellId = static_cast<int32_t>(id);
        EXPECT_EQ(id, static_cast<uint32_t>(Call(2, nullptr)));
        EXPECT_EQ(CallbackLine(2, "audioMasterCurrentId"), capture.Take());
    }
}

TEST_F(AudioMasterCallbackTest, CapabilityQueriesIgnoreAsciiCaseAndLogOnlyTheQuery) {
    const struct {
        const char* query;
        intptr_t answer;
    } cases[] = {
        {"sizeWindow", 1},
        {"sendVstEvents", 1},
        {"sendVstMidiEvent", 1},
        {"sendVstTimeInfo", 1},
        {"supplyIdle", 1},
        {"receiveVstEvents", 1},
        {"receiveVstMidiEvent", 1},
        {"startStopProcess", 1},
        {"sendVstMidiEventFlagIsRealtime", 1},
        {"shellCategory", 1},
        {"SIZEWINDOW", 1},
        {"sIzEwInDoW", 1},
        {"sizewindow", 1},
        {"SHELLCATEGORY", 1},
        {"SendVSTMidiEventFlagISRealTime", 1},
        {"", 0},
        {"sizeWindo", 0},
        {"sizeWindows", 0},
        {"sizeWindow ", 0},
        {" sizeWindow", 0},
        {"sendVstMidi", 0},
        {"receiveVstTimeInfo", 0},
        {"offline", 0},
        {"size\x17indow", 0},
        {"sizeWindow\xc9", 0},
        {"size\nWindow", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.answer, Call(37, const_cast<char*>(c.query))) << c.query;
        EXPECT_FALSE(g_pluginWantsMidi);
        // The query travels widened byte by byte, then as UTF-8; a line feed
        // would end the channel line, so it shows as \n.
        std::string shown;
        for (const char* byte = c.query; *byte; ++byte) {
            const unsigned char value = static_cast<unsigned char>(*byte);
            if (value == '\n') {
                shown += "\\n";
            } else if (value < 0x80) {
                shown += *byte;
            } else {
                shown += static_cast<char>(0xC0 | (value >> 6));
                shown += static_cast<char>(0x80 | (value & 0x3F));
            }
        }
        EXPECT_EQ("info:Query host can do: '" + shown + "'\n", capture.Take()) << c.query;
    }
}

TEST_F(AudioMasterCallbackTest, VendorAndProductArriveWholeAndNothingBehindTheTerminatorIsTouched) {
    const struct {
        int32_t opcode;
        const char* name;
        const char* text;
    } cases[] = {
        {32, "audioMasterGetVendorString", "Rorore Software"},
        {33, "audioMasterGetProductString", "Devoradir"},
    };
    for (const auto& c : cases) {
        SGuardedBuffer data;
        EXPECT_EQ(1, Call(c.opcode, data.bytes)) << c.name;
        const int length = static_cast<int>(std::strlen(c.text));
        EXPECT_EQ(0, std::memcmp(data.bytes, c.text, length + 1)) << c.name;
        EXPECT_EQ(-1, data.FirstTouchedFrom(length + 1)) << c.name;
        EXPECT_EQ(CallbackLine(c.opcode, c.name), capture.Take());
    }
}

TEST_F(AudioMasterCallbackTest, NullDataIsNeitherReadNorWrittenAndAnswersZero) {
    const struct {
        int32_t opcode;
        std::string lines;
    } cases[] = {
        {32, CallbackLine(32, "audioMasterGetVendorString")},
        {33, CallbackLine(33, "audioMasterGetProductString")},
        // A null text prints as the formatter prints every null text.
        {37, "info:Query host can do: '(null)'\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(0, Call(c.opcode, nullptr)) << c.opcode;
        EXPECT_EQ(c.lines, capture.Take()) << c.opcode;
    }
}

TEST(CopyHostString, CopiesAtMostSixtyThreeBytesAndATerminator) {
    const std::string sixtyThree(63, 'x');
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"Devoradir", "Devoradir"},
        {sixtyThree, sixtyThree},
        {sixtyThree + "y", sixtyThree},
        {std::string(100, 'z'), std::string(63, 'z')},
    };
    for (const auto& c : cases) {
        SGuardedBuffer buffer;
        CopyHostString(reinterpret_cast<char*>(buffer.bytes), c.text.c_str());
        const int written = static_cast<int>(c.expected.size()) + 1;
        EXPECT_EQ(0, std::memcmp(buffer.bytes, c.expected.c_str(), written)) << c.text;
        EXPECT_EQ(-1, buffer.FirstTouchedFrom(written)) << c.text;
    }
}

TEST(AudioMasterOpcodeName, NamesEveryHostOpcodeAndNothingElse) {
    const char* const names[] = {
        "audioMasterAutomate", "audioMasterVersion", "audioMasterCurrentId", "audioMasterIdle",
        "audioMasterPinConnected", nullptr, "audioMasterWantMidi", "audioMasterGetTime",
        "audioMasterProcessEvents", "audioMasterSetTime", "audioMasterTempoAt",
        "audioMasterGetNumAutomatableParameters", "audioMasterGetParameterQuantization",
        "audioMasterIOChanged", "audioMasterNeedIdle", "audioMasterSizeWindow", "audioMasterGetSampleRate",
        "audioMasterGetBlockSize", "audioMasterGetInputLatency", "audioMasterGetOutputLatency",
        "audioMasterGetPreviousPlug", "audioMasterGetNextPlug", "audioMasterWillReplaceOrAccumulate",
        "audioMasterGetCurrentProcessLevel", "audioMasterGetAutomationState", "audioMasterOfflineStart",
        "audioMasterOfflineRead", "audioMasterOfflineWrite", "audioMasterOfflineGetCurrentPass",
        "audioMasterOfflineGetCurrentMetaPass", "audioMasterSetOutputSampleRate",
        "audioMasterGetOutputSpeakerArrangement", "audioMasterGetVendorString", "audioMasterGetProductString",
        "audioMasterGetVendorVersion", "audioMasterVendorSpecific", "audioMasterSetIcon", "audioMasterCanDo",
        "audioMasterGetLanguage", "audioMasterOpenWindow", "audioMasterCloseWindow", "audioMasterGetDirectory",
        "audioMasterUpdateDisplay", "audioMasterBeginEdit", "audioMasterEndEdit",
        "audioMasterOpenFileSelector", "audioMasterCloseFileSelector", "audioMasterEditFile",
        "audioMasterGetChunkFile", "audioMasterGetInputSpeakerArrangement",
    };
    ASSERT_EQ(50u, sizeof(names) / sizeof(names[0]));
    for (int32_t opcode = 0; opcode < 50; ++opcode) {
        const Simple::CStringW name = AudioMasterOpcodeName(opcode);
        std::wstring expected = L"<unknown>";
        if (names[opcode]) {
            expected.assign(names[opcode], names[opcode] + std::strlen(names[opcode]));
        }
        EXPECT_STREQ(expected.c_str(), name.GetString()) << "opcode " << opcode;
    }
    const int32_t unnamed[] = {-1, 50, 51, INT_MIN, INT_MAX};
    for (int32_t opcode : unnamed) {
        EXPECT_STREQ(L"<unknown>", AudioMasterOpcodeName(opcode).GetString()) << "opcode " << opcode;
    }
}

}  // namespace
