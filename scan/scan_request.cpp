#include "scan/scan_request.h"

#include "server/channel.h"

// TEMPORARY: until the probe exists a request is only logged.
void HandleScanRequest(const wchar_t* request) {
    LogInfo(L"Scanning plugin: '%s'\n", request);
}
