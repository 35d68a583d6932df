#include "host/command_line_words.h"

#include <windows.h>

namespace {

bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t';
}

// The program's name and the position behind it.
size_t ProgramName(const std::wstring& line, std::wstring* name) {
    size_t end = 0;
    if (!line.empty() && line[0] == L'"') {
        end = line.find(L'"', 1);
        *name = line.substr(1, end == std::wstring::npos ? std::wstring::npos : end - 1);
        return end == std::wstring::npos ? line.size() : end + 1;
    }
    while (end < line.size() && !IsBlank(line[end])) {
        ++end;
    }
    *name = line.substr(0, end);
    return end;
}

// Splits the words after the program's name.
class CWordSplitter {
public:
    explicit CWordSplitter(std::vector<std::wstring>* words) : m_words(words) {}

    void Split(const std::wstring& line, size_t at) {
        while (at < line.size()) {
            const wchar_t c = line[at];
            if (c == L'\\') {
                ++m_backslashes;
                m_inWord = true;
                ++at;
            } else if (c == L'"') {
                at = TakeQuotes(line, at);
            } else if (IsBlank(c) && !m_quoted) {
                EndWord();
                ++at;
            } else {
                Add(c);
                ++at;
            }
        }
        EndWord();
    }

private:
    // Backslashes are literal unless a quote follows them.
    void Add(wchar_t c) {
        m_word.append(m_backslashes, L'\\');
        m_backslashes = 0;
        m_word += c;
        m_inWord = true;
    }

    size_t TakeQuotes(const std::wstring& line, size_t at) {
        m_word.append(m_backslashes / 2, L'\\');
        const bool escaped = m_backslashes % 2 == 1;
        m_backslashes = 0;
        m_inWord = true;
        if (escaped) {
            m_word += L'"';
            ++at;
        }
        size_t run = 0;
        while (at + run < line.size() && line[at + run] == L'"') {
            ++run;
        }
        const size_t counted = (m_quoted ? 1 : 0) + run;
        m_word.append(counted / 3, L'"');
        m_quoted = counted % 3 == 1;
        return at + run;
    }

    void EndWord() {
        m_word.append(m_backslashes, L'\\');
        m_backslashes = 0;
        if (m_inWord) {
            m_words->push_back(m_word);
        }
        m_word.clear();
        m_inWord = false;
    }

    std::vector<std::wstring>* m_words;
    std::wstring m_word;
    size_t m_backslashes = 0;
    bool m_inWord = false;
    bool m_quoted = false;
};

}  // namespace

std::vector<std::wstring> CommandLineWords(const std::wstring& commandLine) {
    std::vector<std::wstring> words(1);
    if (commandLine.empty()) {
        // As the system does: the program's own path.
        wchar_t path[MAX_PATH];
        words[0].assign(path, GetModuleFileNameW(nullptr, path, MAX_PATH));
        return words;
    }
    size_t at = ProgramName(commandLine, &words[0]);
    while (at < commandLine.size() && IsBlank(commandLine[at])) {
        ++at;
    }
    CWordSplitter(&words).Split(commandLine, at);
    return words;
}
