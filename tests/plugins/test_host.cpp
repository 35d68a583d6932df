#include "tests/plugins/test_host.h"

#include <gtest/gtest.h>

#include <cstring>

#include "simple/module_export.h"

int32_t g_testHostCurrentId = 0;
bool g_testHostWantedMidi = false;

intptr_t VST_CALL TestHost(AEffect*, int32_t opcode, int32_t, intptr_t, void* data, float) {
    switch (opcode) {
        case audioMasterVersion:
            return kHostVstVersion;
        case audioMasterCurrentId:
            return g_testHostCurrentId;
        case audioMasterWantMidi:
            g_testHostWantedMidi = true;
            return 0;
        case audioMasterGetVendorString:
            strcpy(static_cast<char*>(data), "Rorore Software");
            return 1;
        case audioMasterGetProductString:
            strcpy(static_cast<char*>(data), "Devoradir");
            return 1;
        default:
            return 0;
    }
}

std::wstring BuiltPluginPath(const wchar_t* folder, const char* name) {
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(nullptr, &path[0], MAX_PATH));
    path.resize(path.rfind(L'\\') + 1);
    return path + folder + L"\\" + std::wstring(name, name + strlen(name)) + L".dll";
}

AEffect* EnterPlugin(HMODULE module, const char* entryName) {
    g_testHostWantedMidi = false;
    auto entry = Simple::LookupExport<VstPluginEntryProc>(module, entryName);
    return entry ? entry(TestHost) : nullptr;
}

intptr_t Dispatch(AEffect* effect, int32_t opcode, void* data) {
    return effect->dispatcher(effect, opcode, 0, 0, data, 0.0f);
}

std::string QueryText(AEffect* effect, int32_t opcode) {
    // The byte behind the buffer stays zero, so an unterminated answer reads as its 512 bytes.
    char buffer[513] = {};
    Dispatch(effect, opcode, buffer);
    return buffer;
}

std::vector<SSubPluginAnswer> AskSubPlugins(AEffect* shell, int questions) {
    std::vector<SSubPluginAnswer> answers;
    for (int question = 0; question < questions; ++question) {
        char name[513] = {};
        const intptr_t id = Dispatch(shell, effShellGetNextPlugin, name);
        answers.push_back({id, name});
        if (id == 0) {
            break;
        }
    }
    return answers;
}

void ExpectSubPlugins(const std::vector<SSubPluginAnswer>& answers,
                      const std::vector<SSubPluginAnswer>& expected) {
    ASSERT_EQ(answers.size(), expected.size());
    for (size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(answers[i].id, expected[i].id) << i;
        if (expected[i].id != 0) {
            EXPECT_EQ(answers[i].name, expected[i].name) << i;
        }
    }
}
