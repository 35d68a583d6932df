#pragma once

// The machine type this build runs on, as the host sees it: in the banner, in
// every report, in the names of the server and of its dumps. The compiler's
// target decides, here alone. Plain macros, so that resource scripts can use
// them too.

#if defined(__x86_64__) || defined(_M_X64)
#define VUZI_PLATFORM "x64"
#define VUZI_VST3_BINARY_FOLDER "x86_64-win"
#elif defined(__i386__) || defined(_M_IX86)
#define VUZI_PLATFORM "x86"
#define VUZI_VST3_BINARY_FOLDER "x86-win"
#else
#error "The scan server is built for x86 or x64 only"
#endif

#define VUZI_SERVER_TITLE "Devoradir Plugin Scan Server (" VUZI_PLATFORM ")"
#define VUZI_SERVER_FILE_NAME "VuziRoduzo-" VUZI_PLATFORM ".exe"
#define VUZI_DUMP_NAME "VuziRoduzo-" VUZI_PLATFORM

#ifdef __cplusplus
const wchar_t kPlatformName[] = L"" VUZI_PLATFORM;
const wchar_t kServerTitle[] = L"" VUZI_SERVER_TITLE;
const wchar_t kServerFileName[] = L"" VUZI_SERVER_FILE_NAME;
const wchar_t kDumpName[] = L"" VUZI_DUMP_NAME;
// The folder of a VST3 bundle's Contents that holds the binary for this machine.
const wchar_t kVst3BinaryFolder[] = L"" VUZI_VST3_BINARY_FOLDER;
#endif
