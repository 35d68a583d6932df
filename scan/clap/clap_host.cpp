#include "scan/clap/clap_host.h"

#include <windows.h>

#include <cstring>

#include "scan/clap/clap_text.h"
#include "scan/host_identity.h"
#include "scan/plugin_text.h"
#include "server/channel.h"

namespace {

// Written before any plug-in gets the host, read by plug-in threads after.
volatile DWORD g_scanThreadId = 0;

bool CLAP_CALL IsMainThread(const SClapHost*) {
    LogInfo(L"Host callback: is_main_thread()\n");
    return GetCurrentThreadId() == g_scanThreadId;
}

bool CLAP_CALL IsAudioThread(const SClapHost*) {
    LogInfo(L"Host callback: is_audio_thread()\n");
    return GetCurrentThreadId() == g_scanThreadId;
}

const SClapHostThreadCheck kThreadCheck = {IsMainThread, IsAudioThread};

const void* CLAP_CALL GetExtension(const SClapHost*, const char* extensionId) {
    const Simple::CStringA id = ReadPluginText(extensionId);
    const Simple::CStringW shown = ClapLogText(id);
    if (id.HasStorage() && std::strcmp(id, kClapThreadCheckExtension) == 0) {
        LogInfo(L"Host callback: get_extension('%s')\n", Shown(shown));
        return &kThreadCheck;
    }
    LogWarn(L"Host callback: get_extension('%s') not served, answering null\n", Shown(shown));
    return nullptr;
}

void CLAP_CALL RequestRestart(const SClapHost*) {
    LogWarn(L"Host callback: request_restart() ignored\n");
}

void CLAP_CALL RequestProcess(const SClapHost*) {
    LogWarn(L"Host callback: request_process() ignored\n");
}

void CLAP_CALL RequestCallback(const SClapHost*) {
    LogWarn(L"Host callback: request_callback() ignored\n");
}

const SClapHost kHost = {kClapHostVersion, nullptr,        kHostProduct,   kHostVendor,    "",
                         kHostVersionText, GetExtension, RequestRestart, RequestProcess, RequestCallback};

}  // namespace

const SClapHost* ClapHost() {
    g_scanThreadId = GetCurrentThreadId();
    return &kHost;
}
