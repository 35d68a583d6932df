// An effect: stereo in, stereo out.

#include "demo/demo_plugin.h"

namespace {

const SDemoPlugin kEcho = {"Demo Echo", "Devoradir Demos", "Devoradir Demo Plug-ins",
                           FourCharCode("DmEc"), kPlugCategEffect, 2, 2, 0, 1100, false,
                           nullptr, 0};

}  // namespace

extern "C" AEffect* VST_CALL VSTPluginMain(AudioMasterCallbackProc) {
    return CreateDemoEffect(kEcho);
}
