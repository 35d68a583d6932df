#include "scan/vst3/vst3_request.h"

#include <cwchar>

#include "scan/plugin_library.h"
#include "scan/vst3/com_apartment.h"
#include "scan/vst3/vst3_bundle.h"
#include "scan/vst3/vst3_module_info.h"
#include "scan/vst3/vst3_module_probe.h"
#include "scan/vst3/vst3_report.h"
#include "server/channel.h"

namespace {

void ScanVst3Request(const wchar_t* request, CVst3ModuleInfo& info) {
    if (std::wcschr(request, L'>')) {
        info.error = L"Sub-plugin requests belong to VST 2.x shells";
        return;
    }
    if (!ResolveVst3Binary(request, info.binary, info.error)) {
        return;
    }
    EnterComApartment();
    ScanWholeModule(info.binary, ProbeVst3Module, &info, info.error);
}

}  // namespace

void HandleVst3Request(const wchar_t* request) {
    LogInfo(L"Scanning plugin: '%s'\n", request);
    CVst3ModuleInfo info;
    ScanVst3Request(request, info);
    if (!info.error.IsEmpty()) {
        LogError(L"%s\n", info.error.GetString());
    }
    WriteVst3Report(info);
}
