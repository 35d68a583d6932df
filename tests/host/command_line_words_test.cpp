// The command line split without shell32, against the system's own split:
// every short line made of the characters the rules are about, and a table
// of the lines hosts and users write.
#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/command_line_words.h"

namespace {

std::vector<std::wstring> SystemWords(const std::wstring& line) {
    int count = 0;
    wchar_t** words = CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::wstring> result(words, words + (words ? count : 0));
    LocalFree(words);
    return result;
}

TEST(CommandLineWords, SplitsEveryShortLineAsTheSystemDoes) {
    const std::wstring alphabet = L"a \t\"\\";
    size_t lines = 0;
    for (size_t length = 1; length <= 7; ++length) {
        std::vector<size_t> digits(length, 0);
        for (;;) {
            std::wstring line;
            for (size_t digit : digits) {
                line += alphabet[digit];
            }
            // Once as the program's name, once behind one.
            for (const std::wstring& whole : {line, L"p " + line}) {
                ASSERT_EQ(SystemWords(whole), CommandLineWords(whole)) << "[" << whole << "]";
            }
            ++lines;
            size_t at = 0;
            while (at < length && ++digits[at] == alphabet.size()) {
                digits[at++] = 0;
            }
            if (at == length) {
                break;
            }
        }
    }
    EXPECT_EQ(97655u, lines);
}

TEST(CommandLineWords, SplitsTheLinesHostsWrite) {
    const std::wstring cases[] = {
        L"",  // the program's own path
        L"C:\\Tools\\VuziRoduzo-scan.exe --quiet --db C:\\plugins.json C:\\Plugins",
        L"\"C:\\Program Files\\Host\\VuziRoduzo-scan.exe\" --db \"C:\\Users\\Me\\My Plugins.json\" \"D:\\VST Plugins\\\"",
        L"\"C:\\Tools\\scan.exe\"--jobs 2",
        L"scan.exe \"C:\\Plug-ins\\\xc9t\xe9\\\" \"\\\\server\\share\\Plug-ins\\\\\"",
        L"scan.exe  \t --timeout   5 \"\" \"a \"\" b\" a\\\\\\\"b\" c",
        L"\"unterminated program name",
        L"scan.exe \"unterminated argument\\",
    };
    for (const std::wstring& line : cases) {
        EXPECT_EQ(SystemWords(line), CommandLineWords(line)) << "[" << line << "]";
    }
    EXPECT_EQ((std::vector<std::wstring>{L"scan.exe", L"D:\\VST Plugins\"", L"C:\\a b"}),
              CommandLineWords(L"scan.exe \"D:\\VST Plugins\\\"\" \"C:\\a b\""));
}

}  // namespace
