#include "scan/clap/clap_request.h"

#include <cwchar>

#include "scan/clap/clap_module_info.h"
#include "scan/clap/clap_probe.h"
#include "scan/clap/clap_report.h"
#include "scan/clap/clap_text.h"
#include "scan/plugin_library.h"
#include "server/channel.h"

void HandleClapRequest(const wchar_t* request) {
    LogInfo(L"Scanning plugin: '%s'\n", request);
    CClapModuleInfo info(request);
    if (std::wcschr(request, L'>')) {
        info.error = L"Sub-plugin requests belong to VST 2.x shells";
    } else {
        ScanWholeModule(request, ProbeClapModule, &info, info.error);
    }
    if (!info.error.IsEmpty()) {
        LogError(L"%s\n", Shown(info.error));
    }
    WriteClapReport(info);
}
