#pragma once

#include <windows.h>

#include "simple/string.h"

// The one plug-in library kept loaded between requests, and its path; a shell
// library stays here while its sub-plugins are scanned one by one.
extern HMODULE g_cachedLibrary;
extern Simple::CStringW g_cachedLibraryPath;

// Logs "Freeing cached library...", frees the library, empties the cache and
// logs "Freed".
void FreeCachedLibrary();
