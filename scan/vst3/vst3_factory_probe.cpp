#include "scan/vst3/vst3_factory_probe.h"

#include <windows.h>

#include <cstring>
#include <new>

#include "crash/crash_filter.h"
#include "scan/file_version.h"
#include "scan/plugin_text.h"
#include "scan/swallowed_fault.h"
#include "scan/vst3/vst3_class_texts.h"
#include "scan/vst3/vst3_component_probe.h"
#include "scan/vst3/vst3_host_application.h"
#include "server/channel.h"

namespace {

// The factory's versions the scan holds: the first always, the later ones
// when the factory answered them.
struct SFactories {
    Vst3::IPluginFactory* first = nullptr;
    Vst3::IPluginFactory2* second = nullptr;
    Vst3::IPluginFactory3* third = nullptr;
};

void ReadFactoryInfo(Vst3::IPluginFactory* factory, CVst3ModuleInfo& info) {
    Vst3::PFactoryInfo answer;
    std::memset(&answer, 0, sizeof(answer));
    LogInfo(L"Calling IPluginFactory::getFactoryInfo()...\n");
    factory->getFactoryInfo(&answer);
    info.factoryVendor = Utf8ArrayToWide(answer.vendor, sizeof(answer.vendor));
    info.factoryUrl = Utf8ArrayToWide(answer.url, sizeof(answer.url));
    info.factoryEmail = Utf8ArrayToWide(answer.email, sizeof(answer.email));
    info.factoryFlags = answer.flags;
}

// The interface asked for, or null. An object that comes with a failed
// result is not ours to use or to release.
void* QueryFactory(Vst3::IPluginFactory* factory, const Vst3::SUid& iid, const wchar_t* name) {
    LogInfo(L"Calling IPluginFactory::queryInterface(%s)...\n", name);
    void* object = nullptr;
    const Vst3::tresult result = factory->queryInterface(iid.bytes, &object);
    return result == Vst3::kResultOk ? object : nullptr;
}

void QueryLaterVersions(SFactories& factories) {
    factories.third = static_cast<Vst3::IPluginFactory3*>(
        QueryFactory(factories.first, Vst3::kIPluginFactory3Iid, L"IPluginFactory3"));
    if (factories.third) {
        LogInfo(L"Calling IPluginFactory3::setHostContext()...\n");
        factories.third->setHostContext(Vst3HostContext());
        SetUnhandledExceptionFilter(CrashFilter);
        return;
    }
    factories.second = static_cast<Vst3::IPluginFactory2*>(
        QueryFactory(factories.first, Vst3::kIPluginFactory2Iid, L"IPluginFactory2"));
}

int32_t CountClasses(Vst3::IPluginFactory* factory) {
    LogInfo(L"Calling IPluginFactory::countClasses()...\n");
    const int32_t count = factory->countClasses();
    if (count > kMaxVst3Classes) {
        LogWarn(L"IPluginFactory::countClasses answered %i, reading the first %i\n", count, kMaxVst3Classes);
        return kMaxVst3Classes;
    }
    return count > 0 ? count : 0;
}

// Asks the richest version of the class info the factory has, falling back
// to the older ones when it refuses. False when no version answers.
bool ReadClassInfo(const SFactories& factories, int32_t index, CVst3ClassInfo& info) {
    if (factories.third) {
        Vst3::PClassInfoW answer;
        std::memset(&answer, 0, sizeof(answer));
        LogInfo(L"Calling IPluginFactory3::getClassInfoUnicode(%i)...\n", index);
        if (factories.third->getClassInfoUnicode(index, &answer) == Vst3::kResultOk) {
            FillClassInfo(answer, info);
            return true;
        }
    }
    Vst3::IPluginFactory2* second = factories.third ? factories.third : factories.second;
    if (second) {
        Vst3::PClassInfo2 answer;
        std::memset(&answer, 0, sizeof(answer));
        LogInfo(L"Calling IPluginFactory2::getClassInfo2(%i)...\n", index);
        if (second->getClassInfo2(index, &answer) == Vst3::kResultOk) {
            FillClassInfo(answer, info);
            return true;
        }
    }
    Vst3::PClassInfo answer;
    std::memset(&answer, 0, sizeof(answer));
    LogInfo(L"Calling IPluginFactory::getClassInfo(%i)...\n", index);
    const Vst3::tresult result = factories.first->getClassInfo(index, &answer);
    if (result != Vst3::kResultOk) {
        LogWarn(L"No info for class %i (IPluginFactory::getClassInfo failed with result %.8X), leaving it out\n",
                index, static_cast<unsigned>(result));
        return false;
    }
    FillClassInfo(answer, info);
    return true;
}

void ReadClasses(const SFactories& factories, CVst3ModuleInfo& info) {
    const int32_t count = CountClasses(factories.first);
    for (int32_t index = 0; index < count; ++index) {
        CVst3ClassInfo* classInfo = new (std::nothrow) CVst3ClassInfo();
        if (!classInfo) {
            return;
        }
        if (!ReadClassInfo(factories, index, *classInfo)) {
            delete classInfo;
            continue;
        }
        info.classes.Add(classInfo);
    }
}

// A class without a vendor of its own has the factory's; one without a
// version has the file's, read once and only when needed.
void FillGaps(CVst3ModuleInfo& info) {
    bool fileVersionRead = false;
    Simple::CStringW fileVersion;
    for (int i = 0; i < info.classes.GetCount(); ++i) {
        CVst3ClassInfo* classInfo = info.classes.GetAt(i);
        if (classInfo->vendor.IsEmpty()) {
            classInfo->vendor = info.factoryVendor;
        }
        if (classInfo->version.IsEmpty()) {
            if (!fileVersionRead) {
                fileVersion = ReadFileVersionText(info.binary);
                fileVersionRead = true;
            }
            classInfo->version = fileVersion;
        }
    }
}

void ReleaseFactory(void* factory) {
    static_cast<Vst3::FUnknown*>(factory)->release();
}

void ReleaseLaterVersions(const SFactories& factories) {
    if (factories.third) {
        LogInfo(L"Calling IPluginFactory3::release()...\n");
        CallSwallowingFault(L"IPluginFactory3::release", ReleaseFactory, factories.third);
    }
    if (factories.second) {
        LogInfo(L"Calling IPluginFactory2::release()...\n");
        CallSwallowingFault(L"IPluginFactory2::release", ReleaseFactory, factories.second);
    }
}

}  // namespace

void ProbeFactory(Vst3::IPluginFactory* factory, CVst3ModuleInfo& info) {
    SFactories factories;
    factories.first = factory;
    ReadFactoryInfo(factory, info);
    QueryLaterVersions(factories);
    ReadClasses(factories, info);
    FillGaps(info);
    for (int i = 0; i < info.classes.GetCount(); ++i) {
        CVst3ClassInfo* classInfo = info.classes.GetAt(i);
        if (classInfo->audioModule) {
            ProbeComponent(factory, *classInfo);
        }
    }
    ReleaseLaterVersions(factories);
    if (info.classes.GetCount() == 0) {
        info.error = L"The factory has no class";
    }
}
