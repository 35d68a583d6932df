#pragma once

#include <string>
#include <vector>

// The words of a command line as CommandLineToArgvW splits them, the
// program's name first, without shell32.dll: under Wine a program that loads
// it (and user32.dll with it) holds about 6 MiB more and starts a tenth of a
// second later.
//
// The program's name ends at the next space or tab, or, when it starts with
// a quote, at the next quote. Then words are separated by spaces and tabs
// outside quotes. Backslashes are literal unless a quote follows them: then
// each pair gives one backslash, and an odd one left over makes the quote
// literal. A run of k quotes that are not escaped, starting inside quotes
// (q = 1) or not (q = 0), gives (q + k) / 3 literal quotes (every third quote
// counted from the opening one) and ends inside quotes when (q + k) % 3 is 1.
std::vector<std::wstring> CommandLineWords(const std::wstring& commandLine);
