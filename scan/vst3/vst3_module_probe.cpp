#include "scan/vst3/vst3_module_probe.h"

#include "crash/crash_filter.h"
#include "scan/swallowed_fault.h"
#include "scan/vst3.h"
#include "scan/vst3/vst3_factory_probe.h"
#include "scan/vst3/vst3_module_info.h"
#include "server/channel.h"
#include "simple/module_export.h"

namespace {

void ReleaseFactory(void* factory) {
    static_cast<Vst3::IPluginFactory*>(factory)->release();
}

void CallExitDll(void* exitDll) {
    (*static_cast<const Vst3::ExitDllProc*>(exitDll))();
}

// Between a successful InitDll and ExitDll: the factory and its questions.
void ProbeInitialisedModule(HMODULE module, CVst3ModuleInfo& info) {
    const Vst3::GetPluginFactoryProc getFactory =
        Simple::LookupExport<Vst3::GetPluginFactoryProc>(module, "GetPluginFactory");
    if (!getFactory) {
        info.error = L"No GetPluginFactory export, not a VST3 module";
        return;
    }
    LogInfo(L"Calling GetPluginFactory()...\n");
    Vst3::IPluginFactory* factory = getFactory();
    SetUnhandledExceptionFilter(CrashFilter);
    if (!factory) {
        info.error = L"GetPluginFactory gave no factory";
        return;
    }
    ProbeFactory(factory, info);
    LogInfo(L"Calling IPluginFactory::release()...\n");
    CallSwallowingFault(L"IPluginFactory::release", ReleaseFactory, factory);
}

}  // namespace

void ProbeVst3Module(HMODULE module, void* context) {
    CVst3ModuleInfo& info = *static_cast<CVst3ModuleInfo*>(context);
    const Vst3::InitDllProc initDll = Simple::LookupExport<Vst3::InitDllProc>(module, "InitDll");
    if (initDll) {
        LogInfo(L"Calling InitDll()...\n");
        const bool initialised = initDll() != 0;
        SetUnhandledExceptionFilter(CrashFilter);
        if (!initialised) {
            info.error = L"InitDll returned false: the module refuses to be used";
            return;
        }
    }
    ProbeInitialisedModule(module, info);
    const Vst3::ExitDllProc exitDll = Simple::LookupExport<Vst3::ExitDllProc>(module, "ExitDll");
    if (exitDll) {
        LogInfo(L"Calling ExitDll()...\n");
        CallSwallowingFault(L"ExitDll", CallExitDll, const_cast<Vst3::ExitDllProc*>(&exitDll));
    }
}
