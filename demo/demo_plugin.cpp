#include "demo/demo_plugin.h"

#include <cstring>
#include <new>

namespace {

// The host's buffers for names hold this much, terminating zero included.
const size_t kTextSize = 512;

// The object the host sees comes first, so the dispatcher finds the rest.
struct SDemoEffect {
    AEffect effect;
    const SDemoPlugin* plugin;
    size_t nextSubPlugin;
};

void CopyText(void* data, const char* text) {
    if (data) {
        char* buffer = static_cast<char*>(data);
        const size_t length = strnlen(text, kTextSize - 1);
        memcpy(buffer, text, length);
        buffer[length] = '\0';
    }
}

// 1 yes, -1 no, 0 for questions this plug-in has no opinion on.
intptr_t CanDo(const SDemoPlugin& plugin, const char* ability) {
    if (!ability) {
        return 0;
    }
    if (strcmp(ability, "receiveVstMidiEvent") == 0 || strcmp(ability, "receiveVstEvents") == 0) {
        return plugin.receivesMidi ? 1 : -1;
    }
    if (strcmp(ability, "sendVstMidiEvent") == 0 || strcmp(ability, "sendVstEvents") == 0) {
        return -1;
    }
    return 0;
}

// The id of the next sub-plugin, its name in `data`; 0 after the last.
intptr_t NextSubPlugin(SDemoEffect& demo, void* data) {
    if (demo.nextSubPlugin >= demo.plugin->subPluginCount) {
        return 0;
    }
    const SDemoPlugin& subPlugin = demo.plugin->subPlugins[demo.nextSubPlugin++];
    CopyText(data, subPlugin.name);
    return subPlugin.uniqueID;
}

intptr_t VST_CALL Dispatch(AEffect* effect, int32_t opcode, int32_t, intptr_t, void* data, float) {
    SDemoEffect& demo = *reinterpret_cast<SDemoEffect*>(effect);
    const SDemoPlugin& plugin = *demo.plugin;
    switch (opcode) {
        case effClose:
            delete &demo;
            return 0;
        case effGetEffectName:
            CopyText(data, plugin.name);
            return 1;
        case effGetVendorString:
            CopyText(data, plugin.vendor);
            return 1;
        case effGetProductString:
            CopyText(data, plugin.product);
            return 1;
        case effGetPlugCategory:
            return plugin.category;
        case effCanDo:
            return CanDo(plugin, static_cast<const char*>(data));
        case effGetVendorVersion:
            return plugin.vendorVersion;
        case effShellGetNextPlugin:
            return NextSubPlugin(demo, data);
        default:
            return 0;
    }
}

}  // namespace

AEffect* CreateDemoEffect(const SDemoPlugin& plugin) {
    SDemoEffect* demo = new (std::nothrow) SDemoEffect();
    if (!demo) {
        return nullptr;
    }
    demo->plugin = &plugin;
    AEffect& effect = demo->effect;
    effect.magic = kEffectMagic;
    effect.dispatcher = Dispatch;
    effect.numInputs = plugin.numInputs;
    effect.numOutputs = plugin.numOutputs;
    effect.flags = plugin.flags;
    effect.uniqueID = plugin.uniqueID;
    return &effect;
}
