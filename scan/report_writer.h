#pragma once

#include <cstdint>

#include "simple/string.h"

// The report of a format that answers a module whole: one JSON object over
// several lines, each line one channel line at the report level, indented by
// two blanks per level, members in the order they are written. Texts are
// escaped, so every line is 7-bit ASCII. A line is held back until the next
// one shows whether it takes a comma; an empty list or object closes on its
// own line ("[]", "{}").
class CReportWriter {
public:
    CReportWriter();  // writes nothing yet; the object opens with the first member
    ~CReportWriter();  // finishes the report if Finish was not called
    CReportWriter(const CReportWriter&) = delete;
    CReportWriter& operator=(const CReportWriter&) = delete;

    void Text(const char* key, const wchar_t* text);  // null writes ""
    void Number(const char* key, int32_t value);
    void Unsigned(const char* key, uint32_t value);
    void Boolean(const char* key, bool value);
    // A list of texts on one line: "key": ["a", "b"].
    void TextList(const char* key, const Simple::CStringW* texts, int count);
    // "key": [ ... ] and "key": { ... }; a null key opens an element of a list.
    void OpenList(const char* key);
    void OpenObject(const char* key);
    void Close();
    // Closes whatever is open and writes the last line.
    void Finish();

private:
    bool StartLine(const char* key);
    void Add(const wchar_t* text, int count = -1);
    void AddEscaped(const wchar_t* text);
    void Open(const char* key, wchar_t opener, wchar_t closer);
    void WriteHeldLine(bool comma);

    enum { kMaxDepth = 8 };
    Simple::CStringW m_line;   // the held line, without comma and line feed
    bool m_lineOpens = false;  // the held line opens a list or object
    int m_depth = 0;
    wchar_t m_closers[kMaxDepth] = {};
    bool m_finished = false;
};
