#pragma once

// Handles one VST3 request completely: the module file or bundle the request
// names, scanned whole in the thread's COM apartment, then the error line
// when the module failed and the report.
void HandleVst3Request(const wchar_t* request);
