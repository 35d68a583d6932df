#include "scan/clap/clap_plugin_probe.h"

#include "crash/crash_filter.h"
#include "scan/clap/clap_host.h"
#include "scan/clap/clap_ports.h"
#include "scan/clap/clap_text.h"
#include "scan/swallowed_fault.h"
#include "server/channel.h"
#include "simple/format.h"

namespace {

void Fail(CClapPluginInfo& plugin, uint32_t index, const Simple::CStringW& reason) {
    plugin.error = reason;
    LogWarn(L"Plugin %u: %s\n", index, Shown(reason));
}

// The first of the functions the scan calls that the plug-in left null.
const wchar_t* MissingFunction(const SClapPlugin* instance) {
    if (!instance->init) {
        return L"init";
    }
    if (!instance->destroy) {
        return L"destroy";
    }
    return instance->getExtension ? nullptr : L"get_extension";
}

void DestroyInstance(void* instance) {
    const SClapPlugin* plugin = static_cast<const SClapPlugin*>(instance);
    plugin->destroy(plugin);
}

void Destroy(const SClapPlugin* instance) {
    LogInfo(L"Calling clap_plugin.destroy()...\n");
    CallSwallowingFault(L"clap_plugin.destroy", DestroyInstance, const_cast<SClapPlugin*>(instance));
}

}  // namespace

void ProbeClapPlugin(const SClapPluginFactory* factory, uint32_t index, CClapPluginInfo& plugin) {
    LogInfo(L"Calling clap_plugin_factory.create_plugin('%s')...\n", Shown(ClapLogText(plugin.idBytes)));
    const char* id = plugin.idBytes.HasStorage() ? plugin.idBytes.GetString() : "";
    const SClapPlugin* instance = factory->createPlugin(factory, ClapHost(), id);
    SetUnhandledExceptionFilter(CrashFilter);
    if (!instance) {
        Fail(plugin, index, L"create_plugin returned null");
        return;
    }
    if (const wchar_t* missing = MissingFunction(instance)) {
        Fail(plugin, index, Simple::Format(L"clap_plugin.%s is null", missing));
        if (instance->destroy) {
            Destroy(instance);
        }
        return;
    }
    LogInfo(L"Calling clap_plugin.init()...\n");
    const bool initialised = instance->init(instance);
    SetUnhandledExceptionFilter(CrashFilter);
    if (initialised) {
        QueryClapPorts(instance, index, plugin);
    } else {
        Fail(plugin, index, L"clap_plugin.init() returned false");
    }
    Destroy(instance);
}
