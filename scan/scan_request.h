#pragma once

#include "scan/plugin_info.h"

// Handles one request line completely: scan, error line, report.
void HandleScanRequest(const wchar_t* request);

// Answers a request that could not be scanned at all as a failed scan: the
// reason as the error line, then the report of an untouched record with the
// reason as its error.
void ReportDroppedRequest(const wchar_t* reason);

// Loads (or reuses) the library the request names, probes it and keeps or
// frees it. False, with the reason in info.error, when the scan failed.
bool ScanPlugin(const wchar_t* request, CPluginInfo& info);
