#pragma once

// Handles one request that names a CLAP module (".clap"): scans the module
// whole, then writes the error line when it failed and the report. A request
// with a ">" part names a sub-plugin, which only VST 2.x shells have: it is
// answered as a failed scan without loading anything.
void HandleClapRequest(const wchar_t* request);
