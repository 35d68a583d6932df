#pragma once

#include <string>

// UTF-8 text to standard output or standard error: through the console's
// wide API when the stream is a console, as UTF-8 bytes otherwise.
void WriteOutput(const std::string& text);
void WriteErrorOutput(const std::string& text);

// Whether standard output is a console (one line updated in place is wanted).
bool OutputIsConsole();

// Columns of the console window; 80 when unknown.
unsigned ConsoleWidth();
