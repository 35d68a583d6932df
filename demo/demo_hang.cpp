// A plug-in that takes 15 s to be created, as one waiting for a licence server
// might: past the scan's timeout it is recorded as hung and its server is
// stopped; with a longer timeout it is scanned as usual.

#include <windows.h>

#include "demo/demo_plugin.h"

namespace {

const DWORD kHangMilliseconds = 15000;

const SDemoPlugin kHang = {"Demo Slow Starter", "Devoradir Demos", "Devoradir Demo Plug-ins",
                           FourCharCode("DmSl"), kPlugCategEffect, 2, 2, 0, 1100, false,
                           nullptr, 0};

}  // namespace

extern "C" AEffect* VST_CALL VSTPluginMain(AudioMasterCallbackProc) {
    Sleep(kHangMilliseconds);
    return CreateDemoEffect(kHang);
}
