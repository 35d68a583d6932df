// A shell: one library with three plug-ins. The host first creates the shell
// itself, which names them; then it asks for each one by its id.

#include "demo/demo_plugin.h"

namespace {

const SDemoPlugin kBundled[] = {
    {"Demo Bundle Chorus", "Devoradir Demos", "Demo Bundle", FourCharCode("DbCh"),
     kPlugCategEffect, 2, 2, 0, 1100, false, nullptr, 0},
    {"Demo Bundle Reverb", "Devoradir Demos", "Demo Bundle", FourCharCode("DbRv"),
     kPlugCategEffect, 2, 2, 0, 1100, false, nullptr, 0},
    {"Demo Bundle Piano", "Devoradir Demos", "Demo Bundle", FourCharCode("DbPn"), kPlugCategSynth,
     0, 2, effFlagsIsSynth, 1100, true, nullptr, 0},
};

const SDemoPlugin kBundle = {"Demo Bundle", "Devoradir Demos", "Demo Bundle",
                             FourCharCode("DmBn"), kPlugCategShell, 0, 0, 0, 1100, false,
                             kBundled, sizeof kBundled / sizeof kBundled[0]};

}  // namespace

extern "C" AEffect* VST_CALL VSTPluginMain(AudioMasterCallbackProc host) {
    // The id of the plug-in the host wants; 0 asks for the shell.
    const intptr_t wanted = host ? host(nullptr, audioMasterCurrentId, 0, 0, nullptr, 0.0f) : 0;
    if (wanted == 0) {
        return CreateDemoEffect(kBundle);
    }
    for (const SDemoPlugin& plugin : kBundled) {
        if (plugin.uniqueID == wanted) {
            return CreateDemoEffect(plugin);
        }
    }
    return nullptr;
}
