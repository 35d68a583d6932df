#include "server/request_loop.h"

#include <windows.h>

#include "scan/scan_request.h"
#include "server/channel.h"
#include "server/globals.h"
#include "server/message_pump.h"
#include "server/request_line.h"
#include "simple/text_conversion.h"

namespace {

const char kReady[] = "ready:\n";

static_assert(kMaxRequestRead == 1023, "the overlong-request message names the limit");

void HandleRequestBytes(const char* bytes) {
    Simple::CStringA requestBytes(bytes);
    PumpWaitingMessages();
    Simple::CStringW request = Simple::Utf8ToWide(requestBytes);
    if (!requestBytes.HasStorage() || !request.HasStorage()) {
        ReportDroppedRequest(L"Out of memory, request dropped");
        return;
    }
    HandleScanRequest(request);
}

}  // namespace

void RunRequestLoop() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    WriteRawOutput(kReady, sizeof(kReady) - 1);
    for (;; WriteRawOutput(kReady, sizeof(kReady) - 1)) {
        char buffer[kRequestBufferSize];
        const ERequestRead result = ReadRequestLine(g_inputHandle, buffer);
        if (result == ERequestRead::Closed) {
            return;
        }
        if (result == ERequestRead::TooLong) {
            ReportDroppedRequest(L"Request longer than 1023 bytes, ignoring");
            continue;
        }
        HandleRequestBytes(buffer);
    }
}

void RunMessageLoop() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}
