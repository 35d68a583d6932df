#pragma once

// The numbers of the server's command line: input handle, output handle and
// the window whose monitor places the splash, each 0 when absent. The fourth
// argument, the dump folder, goes straight into g_crashDumpFolder.
struct SCommandLine {
    unsigned int inputHandle;
    unsigned int outputHandle;
    unsigned int placementWindow;
};

SCommandLine ParseCommandLine(int argumentCount, wchar_t** arguments);
