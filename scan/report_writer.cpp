#include "scan/report_writer.h"

#include "scan/escape_json.h"
#include "server/channel.h"
#include "simple/format.h"
#include "simple/text_conversion.h"

CReportWriter::CReportWriter() {
    Open(nullptr, L'{', L'}');
}

CReportWriter::~CReportWriter() {
    Finish();
}

void CReportWriter::Text(const char* key, const wchar_t* text) {
    if (StartLine(key)) {
        Add(L"\"");
        AddEscaped(text);
        Add(L"\"");
    }
}

void CReportWriter::Number(const char* key, int32_t value) {
    if (StartLine(key)) {
        wchar_t digits[16];
        Add(digits, Simple::FormatToBuffer(digits, 16, L"%i", value));
    }
}

void CReportWriter::Unsigned(const char* key, uint32_t value) {
    if (StartLine(key)) {
        wchar_t digits[16];
        Add(digits, Simple::FormatToBuffer(digits, 16, L"%u", value));
    }
}

void CReportWriter::Boolean(const char* key, bool value) {
    if (StartLine(key)) {
        Add(value ? L"true" : L"false");
    }
}

void CReportWriter::TextList(const char* key, const Simple::CStringW* texts, int count) {
    if (!StartLine(key)) {
        return;
    }
    Add(L"[");
    for (int i = 0; i < count; ++i) {
        Add(i > 0 ? L", \"" : L"\"");
        AddEscaped(texts[i]);
        Add(L"\"");
    }
    Add(L"]");
}

void CReportWriter::OpenList(const char* key) {
    Open(key, L'[', L']');
}

void CReportWriter::OpenObject(const char* key) {
    Open(key, L'{', L'}');
}

void CReportWriter::Close() {
    if (m_depth == 0) {
        return;
    }
    const wchar_t closer[2] = {m_closers[--m_depth], 0};
    if (m_lineOpens) {
        Add(closer);
        m_lineOpens = false;
        return;
    }
    WriteHeldLine(false);
    for (int i = 0; i < m_depth; ++i) {
        Add(L"  ");
    }
    Add(closer);
}

void CReportWriter::Finish() {
    if (m_finished) {
        return;
    }
    while (m_depth > 0) {
        Close();
    }
    WriteHeldLine(false);
    m_finished = true;
}

bool CReportWriter::StartLine(const char* key) {
    if (m_finished || m_depth == 0) {
        return false;
    }
    WriteHeldLine(!m_lineOpens);
    m_lineOpens = false;
    for (int i = 0; i < m_depth; ++i) {
        Add(L"  ");
    }
    if (key) {
        Add(L"\"");
        Add(Simple::WidenBytes(key));
        Add(L"\": ");
    }
    return true;
}

void CReportWriter::Add(const wchar_t* text, int count) {
    if (text && count != 0) {
        m_line.Insert(-1, text, count);
    }
}

void CReportWriter::AddEscaped(const wchar_t* text) {
    CEscapedTextRoom room;
    Add(EscapeJsonString(text, room));
}

void CReportWriter::Open(const char* key, wchar_t opener, wchar_t closer) {
    // Deeper than any report goes: the member is dropped rather than the
    // structure broken.
    if (m_finished || m_depth == kMaxDepth) {
        return;
    }
    const wchar_t openerText[2] = {opener, 0};
    if (m_depth == 0) {
        Add(openerText);
    } else if (StartLine(key)) {
        Add(openerText);
    } else {
        return;
    }
    m_closers[m_depth++] = closer;
    m_lineOpens = true;
}

void CReportWriter::WriteHeldLine(bool comma) {
    if (!m_line.HasStorage()) {
        return;
    }
    LogReport(comma ? L"%s,\n" : L"%s\n", m_line.GetString());
    m_line.Release();
}
