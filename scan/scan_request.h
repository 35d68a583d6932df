#pragma once

#include "scan/plugin_info.h"

// Handles one request line completely: scan, error line, report.
void HandleScanRequest(const wchar_t* request);

// Loads (or reuses) the library the request names, probes it and keeps or
// frees it. False, with the reason in info.error, when the scan failed.
bool ScanPlugin(const wchar_t* request, CPluginInfo& info);
