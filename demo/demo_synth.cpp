// An instrument: plays MIDI notes into a stereo output.

#include "demo/demo_plugin.h"

namespace {

const SDemoPlugin kSynth = {"Demo Synth", "Devoradir Demos", "Devoradir Demo Plug-ins",
                            FourCharCode("DmSy"), kPlugCategSynth, 0, 2, effFlagsIsSynth, 1100,
                            true, nullptr, 0};

}  // namespace

extern "C" AEffect* VST_CALL VSTPluginMain(AudioMasterCallbackProc) {
    return CreateDemoEffect(kSynth);
}
