// A plug-in that crashes while it is created, as a broken plug-in does: the
// scan records it as crashed, with what the crash dump tells, and goes on.

#include "demo/demo_plugin.h"

namespace {

// Read at run time, so the store below is a real access violation and not a
// trap instruction the optimiser put in its place.
int* volatile g_nowhere = nullptr;

}  // namespace

extern "C" AEffect* VST_CALL VSTPluginMain(AudioMasterCallbackProc) {
    *g_nowhere = 1;
    return nullptr;
}
