// VST3 modules that crash the server, in each call of the road that can:
// exit code 9, one dump with the crash's code, and the call that crashed as
// the last line the host saw.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/scan/crash_expectation.h"
#include "tests/support/remove_folder.h"
#include "tests/vst3/vst3_transcript.h"

namespace {

TEST(Vst3Crash, EndsInADumpAndExitCodeNine) {
    const struct {
        const char* module;
        std::string lastLine;
    } cases[] = {
        {"crash_init_dll.vst3", CallingLine("InitDll()")},
        {"crash_class_info.vst3", ClassInfoLine(3, 1)},
        {"crash_create_instance.vst3",
         CallingLine("IPluginFactory::createInstance(" + StandardEffect().id + ", IComponent)")},
        {"crash_initialize.vst3", CallingLine("IComponent::initialize()")},
        // On a thread of the module's own.
        {"crash_bus_info_thread.vst3", CallingLine("IComponent::getBusInfo(audio, output, 0)")},
    };
    for (const auto& c : cases) {
        const std::wstring folder = MakeTemporaryFolder();
        CTestServer server(folder);
        ExpectCrash(folder, server, std::string("vst3\\") + c.module, c.lastLine, kAccessViolation);
        RemoveFolder(folder);
    }
}

}  // namespace
