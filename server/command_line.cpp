#include "server/command_line.h"

#include "server/globals.h"
#include "server/parse_hex.h"

SCommandLine ParseCommandLine(int argumentCount, wchar_t** arguments) {
    SCommandLine commandLine = {0, 0, 0};
    if (!arguments) {
        return commandLine;
    }
    if (argumentCount > 1) {
        ParseHex(arguments[1], &commandLine.inputHandle);
    }
    if (argumentCount > 2) {
        ParseHex(arguments[2], &commandLine.outputHandle);
    }
    if (argumentCount > 3) {
        ParseHex(arguments[3], &commandLine.placementWindow);
    }
    if (argumentCount > 4 && arguments[4][0] != 0) {
        g_crashDumpFolder = arguments[4];
    }
    return commandLine;
}
