#include "scanner/server_answer.h"

#include <algorithm>
#include <set>

#include "scanner/module_report.h"
#include "scanner/plugin_entry.h"

namespace {

using nlohmann::ordered_json;

const char kReportLevel[] = ">:";
const char kWarnLevel[] = "warn:";
const char kErrorLevel[] = "error:";

enum class EValue { Id, Text, Integer, Boolean };

struct SMember {
    const char* key;
    EValue type;
};

// The report's members in the order the server writes them.
const SMember kMembers[] = {
    {"id", EValue::Id},
    {"name", EValue::Text},
    {"vendor", EValue::Text},
    {"product", EValue::Text},
    {"version", EValue::Text},
    {"error", EValue::Text},
    {"numInputs", EValue::Integer},
    {"numOutputs", EValue::Integer},
    {"wantsMidi", EValue::Boolean},
    {"sendsMidi", EValue::Boolean},
    {"platform", EValue::Text},
    {"audio64", EValue::Boolean},
    {"category", EValue::Integer},
    {"synthEdit", EValue::Boolean},
};
const size_t kMemberCount = sizeof(kMembers) / sizeof(kMembers[0]);
const int kShellCategory = 10;

bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

bool HasType(const ordered_json& value, EValue type) {
    switch (type) {
        case EValue::Id:
            return value.is_string() && IsIdDigits(value.get<std::string>());
        case EValue::Text:
            return value.is_string();
        case EValue::Integer:
            return value.is_number_integer();
        case EValue::Boolean:
            return value.is_boolean();
    }
    return false;
}

size_t SkipBlanks(const std::string& text, size_t at) {
    while (at < text.size() && text[at] == ' ') {
        ++at;
    }
    return at;
}

// `  "key": VALUE,` with any number of blanks around the key and the colon;
// the value is kept as text. Keys are plain words and need no unescaping.
bool SplitMemberLine(const std::string& line, std::string* key, std::string* value) {
    size_t at = SkipBlanks(line, 0);
    if (at >= line.size() || line[at] != '"') {
        return false;
    }
    const size_t keyEnd = line.find('"', at + 1);
    if (keyEnd == std::string::npos || keyEnd == at + 1) {
        return false;
    }
    *key = line.substr(at + 1, keyEnd - at - 1);
    for (char c : *key) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
            return false;
        }
    }
    at = SkipBlanks(line, keyEnd + 1);
    if (at >= line.size() || line[at] != ':') {
        return false;
    }
    at = SkipBlanks(line, at + 1);
    if (line.size() < at + 2 || line.back() != ',') {
        return false;
    }
    *value = line.substr(at, line.size() - 1 - at);
    return true;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// An integer of at most 18 digits without a leading zero: within 64 bits.
bool IsPlainInteger(const std::string& text) {
    const size_t digits = text.size() - (text[0] == '-' ? 1 : 0);
    if (digits == 0 || digits > 18 || (text[text.size() - digits] == '0' && digits > 1)) {
        return false;
    }
    return std::all_of(text.end() - static_cast<long>(digits), text.end(), IsDigit);
}

// A quoted text of printable ASCII without escapes.
bool IsPlainText(const std::string& text) {
    return text.size() >= 2 && text.front() == '"' && text.back() == '"' &&
           std::all_of(text.begin() + 1, text.end() - 1,
                       [](char c) { return c >= 0x20 && c <= 0x7E && c != '"' && c != '\\'; });
}

// The values the server writes most, taken as the JSON parser would take
// them (non-negative integers unsigned, negative ones signed) without
// starting a parser for each; anything else goes to the parser.
bool ParseValue(const std::string& text, ordered_json* value) {
    if (text == "true" || text == "false") {
        *value = text == "true";
    } else if (!text.empty() && IsPlainInteger(text)) {
        if (text[0] == '-') {
            *value = static_cast<int64_t>(std::stoll(text));
        } else {
            *value = static_cast<uint64_t>(std::stoull(text));
        }
    } else if (IsPlainText(text)) {
        *value = text.substr(1, text.size() - 2);
    } else {
        *value = ordered_json::parse(text, nullptr, false);
    }
    return !value->is_discarded();
}

// Follows the report's lines one by one and takes them only while each one is
// exactly the line the server writes at that point.
class CReportReader {
public:
    // False once the report is rejected; the problem says why.
    bool Take(const std::string& text) {
        switch (m_state) {
            case EState::Before:
                return Expect(text == "{", "the report's opening \"{\"", EState::Members);
            case EState::Members:
                return TakeMember(text);
            case EState::Shells:
                return TakeShell(text);
            case EState::Closing:
                return Expect(text == "}", "the report's closing \"}\"", EState::Done);
            case EState::Done:
                return Reject("a second report begins");
        }
        return false;
    }

    // Called when the answer ends: a report begun must have been ended.
    void Finish() {
        if (m_state != EState::Before && m_state != EState::Done && m_problem.empty()) {
            Reject("the report ends before its closing \"}\"");
        }
    }

    bool Complete() const { return m_state == EState::Done && m_problem.empty(); }
    const std::string& Problem() const { return m_problem; }
    ordered_json& Report() { return m_report; }
    const std::vector<std::string>& ShellIds() const { return m_shellIds; }

private:
    enum class EState { Before, Members, Shells, Closing, Done };

    bool Expect(bool matches, const std::string& what, EState next) {
        if (!matches) {
            return Reject("expected " + what);
        }
        m_state = next;
        return true;
    }

    bool TakeMember(const std::string& text) {
        if (m_member == kMemberCount) {
            if (m_report["category"].get<int64_t>() != kShellCategory) {
                return Expect(text == "}", "the report's closing \"}\"", EState::Done);
            }
            m_report["shells"] = ordered_json::object();
            return Expect(IsShellsOpening(text), "the \"shells\" block of a shell plug-in", EState::Shells);
        }
        const SMember& expected = kMembers[m_member];
        std::string key;
        std::string valueText;
        ordered_json value;
        if (!SplitMemberLine(text, &key, &valueText) || key != expected.key || !ParseValue(valueText, &value) ||
            !HasType(value, expected.type)) {
            return Reject(std::string("expected the member \"") + expected.key + "\" as the server writes it");
        }
        m_report[key] = std::move(value);
        ++m_member;
        return true;
    }

    // `  "shells": {`, blanks as for a member line.
    static bool IsShellsOpening(const std::string& text) {
        static const std::string kKey = "\"shells\"";
        size_t at = SkipBlanks(text, 0);
        if (text.compare(at, kKey.size(), kKey) != 0) {
            return false;
        }
        at = SkipBlanks(text, at + kKey.size());
        if (at >= text.size() || text[at] != ':') {
            return false;
        }
        at = SkipBlanks(text, at + 1);
        return at + 1 == text.size() && text[at] == '{';
    }

    bool TakeShell(const std::string& text) {
        if (text.substr(SkipBlanks(text, 0)) == "},") {
            m_state = EState::Closing;
            return true;
        }
        std::string id;
        std::string valueText;
        ordered_json name;
        if (!SplitMemberLine(text, &id, &valueText) || !IsIdDigits(id) || !ParseValue(valueText, &name) ||
            !name.is_string()) {
            return Reject("expected a sub-plugin line \"XXXXXXXX\": \"name\", or the block's closing \"},\"");
        }
        if (!m_seenIds.insert(id).second) {
            return Reject("the sub-plugin " + id + " is listed twice");
        }
        // Appended straight to the object's members: the ids were checked
        // unique above, and a keyed insert would search them all each time.
        m_report["shells"].get_ref<ordered_json::object_t&>().emplace_back(id, std::move(name));
        m_shellIds.push_back(id);
        return true;
    }

    bool Reject(const std::string& problem) {
        if (m_problem.empty()) {
            m_problem = problem;
        }
        return false;
    }

    EState m_state = EState::Before;
    size_t m_member = 0;
    ordered_json m_report = ordered_json::object();
    std::vector<std::string> m_shellIds;
    std::set<std::string> m_seenIds;
    std::string m_problem;
};

}  // namespace

SServerAnswer ParseServerAnswer(const std::string& bytes, EPluginFormat format) {
    SServerAnswer answer;
    const bool wholeModule = format != EPluginFormat::Vst2;
    CReportReader report;
    std::vector<SReportLine> moduleLines;  // a whole module's report is parsed as one, at the end
    bool rejected = false;
    size_t lineNumber = 0;
    for (size_t start = 0; start < bytes.size();) {
        const size_t end = bytes.find('\n', start);
        const bool terminated = end != std::string::npos;
        const std::string line = bytes.substr(start, terminated ? end - start : std::string::npos);
        start = terminated ? end + 1 : bytes.size();
        ++lineNumber;
        if (StartsWith(line, kWarnLevel)) {
            answer.warnings.push_back(line.substr(sizeof(kWarnLevel) - 1));
        } else if (StartsWith(line, kErrorLevel)) {
            answer.errorText = line.substr(sizeof(kErrorLevel) - 1);
        } else if (StartsWith(line, kReportLevel) && !rejected) {
            const std::string text = line.substr(sizeof(kReportLevel) - 1);
            if (terminated && wholeModule) {
                moduleLines.push_back({text, lineNumber});
            } else if (!terminated || !report.Take(text)) {
                rejected = true;
                answer.problem = "line " + std::to_string(lineNumber) + ": " +
                                 (terminated ? report.Problem() : "a report line without its line feed") +
                                 ", got: " + line;
            }
        }
    }
    if (wholeModule) {
        if (!rejected) {
            answer.problem = ParseModuleReport(moduleLines, format, &answer.report);
            answer.hasReport = answer.problem.empty();
        }
        return answer;
    }
    report.Finish();
    if (!rejected && !report.Problem().empty()) {
        answer.problem = report.Problem();
    }
    if (answer.problem.empty() && report.Complete()) {
        answer.hasReport = true;
        answer.report = std::move(report.Report());
        answer.shellIds = report.ShellIds();
    } else if (answer.problem.empty()) {
        answer.problem = "no report";
    }
    return answer;
}
