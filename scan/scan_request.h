#pragma once

// Handles one request line completely: scan, error line, report.
void HandleScanRequest(const wchar_t* request);
