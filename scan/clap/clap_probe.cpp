#include "scan/clap/clap_probe.h"

#include "crash/crash_filter.h"
#include "scan/clap.h"
#include "scan/clap/clap_descriptor.h"
#include "scan/clap/clap_module_info.h"
#include "scan/clap/clap_plugin_probe.h"
#include "scan/clap/clap_text.h"
#include "scan/file_version.h"
#include "scan/swallowed_fault.h"
#include "server/channel.h"
#include "simple/format.h"
#include "simple/text_conversion.h"

namespace {

// The first function of the entry the scan calls that the module left null.
const wchar_t* MissingFunction(const SClapPluginEntry& entry) {
    if (!entry.init) {
        return L"init";
    }
    if (!entry.deinit) {
        return L"deinit";
    }
    return entry.getFactory ? nullptr : L"get_factory";
}

const wchar_t* MissingFunction(const SClapPluginFactory& factory) {
    if (!factory.getPluginCount) {
        return L"get_plugin_count";
    }
    if (!factory.getPluginDescriptor) {
        return L"get_plugin_descriptor";
    }
    return factory.createPlugin ? nullptr : L"create_plugin";
}

// The module's entry when it is one the scan can call; null, with the
// reason in info.error, when not.
const SClapPluginEntry* FindEntry(HMODULE module, CClapModuleInfo& info) {
    LogInfo(L"Looking for clap_entry...\n");
    const SClapPluginEntry* entry = reinterpret_cast<const SClapPluginEntry*>(GetProcAddress(module, kClapEntryName));
    if (!entry) {
        info.error = L"clap_entry not found, not a CLAP plugin";
        return nullptr;
    }
    const SClapVersion version = entry->clapVersion;
    info.clapVersion = Simple::Format(L"%u.%u.%u", version.major, version.minor, version.revision);
    LogInfo(L"Found clap_entry, CLAP version %s\n", Shown(info.clapVersion));
    if (version.major == 0) {
        info.error = Simple::Format(L"CLAP version %s is a pre-release version, refused", Shown(info.clapVersion));
        return nullptr;
    }
    if (const wchar_t* missing = MissingFunction(*entry)) {
        info.error = Simple::Format(L"clap_entry.%s is null", missing);
        return nullptr;
    }
    return entry;
}

const SClapPluginFactory* GetPluginFactory(const SClapPluginEntry& entry, CClapModuleInfo& info) {
    LogInfo(L"Calling clap_entry.get_factory('%S')...\n", kClapPluginFactoryId);
    const SClapPluginFactory* factory = static_cast<const SClapPluginFactory*>(entry.getFactory(kClapPluginFactoryId));
    SetUnhandledExceptionFilter(CrashFilter);
    if (!factory) {
        info.error = L"Module has no plugin factory";
        return nullptr;
    }
    if (const wchar_t* missing = MissingFunction(*factory)) {
        info.error = Simple::Format(L"clap_plugin_factory.%s is null", missing);
        return nullptr;
    }
    return factory;
}

// How many plug-ins the factory holds, at most kMaxClapPlugins.
uint32_t CountPlugins(const SClapPluginFactory* factory) {
    LogInfo(L"Calling clap_plugin_factory.get_plugin_count()...\n");
    const uint32_t count = factory->getPluginCount(factory);
    SetUnhandledExceptionFilter(CrashFilter);
    if (count > kMaxClapPlugins) {
        LogWarn(L"Plugin factory counts %u plugins, reading the first %u\n", count, kMaxClapPlugins);
        return kMaxClapPlugins;
    }
    return count;
}

void ReadDescriptors(const SClapPluginFactory* factory, CClapModuleInfo& info) {
    CClapTextBudget budget;
    for (int i = 0; i < info.pluginCount; ++i) {
        const uint32_t index = static_cast<uint32_t>(i);
        CClapPluginInfo& plugin = info.plugins[i];
        LogInfo(L"Calling clap_plugin_factory.get_plugin_descriptor(%u)...\n", index);
        const SClapPluginDescriptor* descriptor = factory->getPluginDescriptor(factory, index);
        SetUnhandledExceptionFilter(CrashFilter);
        if (!descriptor) {
            plugin.error = L"get_plugin_descriptor returned null";
            LogWarn(L"Plugin %u: %s\n", index, Shown(plugin.error));
            continue;
        }
        ReadClapDescriptor(*descriptor, index, budget, plugin);
    }
}

// Plug-ins without a version of their own take the file's.
void FillEmptyVersions(CClapModuleInfo& info) {
    Simple::CStringW fileVersion;
    bool read = false;
    for (int i = 0; i < info.pluginCount; ++i) {
        CClapPluginInfo& plugin = info.plugins[i];
        if (plugin.hasDescriptor && plugin.version.IsEmpty()) {
            if (!read) {
                fileVersion = ReadFileVersionText(info.path);
                read = true;
            }
            plugin.version = fileVersion;
        }
    }
}

void ReadFactory(const SClapPluginFactory* factory, CClapModuleInfo& info) {
    const uint32_t count = CountPlugins(factory);
    if (count == 0) {
        info.error = L"Plugin factory has no plugins";
        return;
    }
    if (!info.MakePlugins(static_cast<int>(count))) {
        info.error = L"Out of memory for the plugins";
        return;
    }
    ReadDescriptors(factory, info);
    FillEmptyVersions(info);
    for (int i = 0; i < info.pluginCount; ++i) {
        if (info.plugins[i].hasDescriptor) {
            ProbeClapPlugin(factory, static_cast<uint32_t>(i), info.plugins[i]);
        }
    }
}

void DeinitEntry(void* entry) {
    static_cast<const SClapPluginEntry*>(entry)->deinit();
}

}  // namespace

void ProbeClapModule(HMODULE module, void* context) {
    CClapModuleInfo& info = *static_cast<CClapModuleInfo*>(context);
    const SClapPluginEntry* entry = FindEntry(module, info);
    if (!entry) {
        return;
    }
    const Simple::CStringA path = Simple::WideToUtf8(info.path);
    LogInfo(L"Calling clap_entry.init()...\n");
    const bool initialised = entry->init(path.HasStorage() ? path.GetString() : "");
    SetUnhandledExceptionFilter(CrashFilter);
    if (!initialised) {
        info.error = L"clap_entry.init() returned false";
        return;
    }
    if (const SClapPluginFactory* factory = GetPluginFactory(*entry, info)) {
        ReadFactory(factory, info);
    }
    LogInfo(L"Calling clap_entry.deinit()...\n");
    CallSwallowingFault(L"clap_entry.deinit", DeinitEntry, const_cast<SClapPluginEntry*>(entry));
}
