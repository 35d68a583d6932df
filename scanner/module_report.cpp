#include "scanner/module_report.h"

#include <algorithm>
#include <set>

#include "scanner/plugin_entry.h"

namespace {

using nlohmann::ordered_json;

enum class EValue {
    Text,
    Count,    // a whole number from 0 to 2^31 - 1
    Integer,  // a whole number of 32 bits with sign
    Flags,    // a whole number of 32 bits without sign
    Boolean,
    Texts,    // a list of texts
    ClassId,  // 32 upper-case hexadecimal digits
    Object,
    Objects,  // a list of objects of one shape
};

struct SShape;

struct SMember {
    const char* key;
    EValue type;
    const SShape* shape;  // of the object, or of each object of the list
};

// The members of an object in the server's order; objects whose `category`
// is `extendedCategory` have the `extension`'s members after them.
struct SShape {
    const SMember* members;
    size_t count;
    const char* extendedCategory;
    const SShape* extension;
};

template <size_t N>
constexpr SShape ShapeOf(const SMember (&members)[N], const char* extendedCategory = nullptr,
                         const SShape* extension = nullptr) {
    return {members, N, extendedCategory, extension};
}

const SMember kClapPluginMembers[] = {
    {"id", EValue::Text, nullptr},          {"name", EValue::Text, nullptr},
    {"vendor", EValue::Text, nullptr},      {"version", EValue::Text, nullptr},
    {"description", EValue::Text, nullptr}, {"url", EValue::Text, nullptr},
    {"manualUrl", EValue::Text, nullptr},   {"supportUrl", EValue::Text, nullptr},
    {"features", EValue::Texts, nullptr},   {"inputs", EValue::Count, nullptr},
    {"outputs", EValue::Count, nullptr},    {"mainInputs", EValue::Count, nullptr},
    {"mainOutputs", EValue::Count, nullptr}, {"midiInputs", EValue::Count, nullptr},
    {"midiOutputs", EValue::Count, nullptr}, {"instrument", EValue::Boolean, nullptr},
    {"error", EValue::Text, nullptr},
};
const SShape kClapPlugin = ShapeOf(kClapPluginMembers);

const SMember kClapReportMembers[] = {
    {"format", EValue::Text, nullptr}, {"platform", EValue::Text, nullptr}, {"clapVersion", EValue::Text, nullptr},
    {"error", EValue::Text, nullptr},  {"plugins", EValue::Objects, &kClapPlugin},
};
const SShape kClapReport = ShapeOf(kClapReportMembers);

const SMember kVst3FactoryMembers[] = {
    {"vendor", EValue::Text, nullptr},
    {"url", EValue::Text, nullptr},
    {"email", EValue::Text, nullptr},
    {"flags", EValue::Integer, nullptr},
};
const SShape kVst3Factory = ShapeOf(kVst3FactoryMembers);

const SMember kVst3AudioModuleMembers[] = {
    {"inputs", EValue::Count, nullptr},       {"outputs", EValue::Count, nullptr},
    {"mainInputs", EValue::Count, nullptr},   {"mainOutputs", EValue::Count, nullptr},
    {"cvInputs", EValue::Count, nullptr},     {"cvOutputs", EValue::Count, nullptr},
    {"midiInputs", EValue::Count, nullptr},   {"midiOutputs", EValue::Count, nullptr},
    {"instrument", EValue::Boolean, nullptr}, {"error", EValue::Text, nullptr},
};
const SShape kVst3AudioModule = ShapeOf(kVst3AudioModuleMembers);

const SMember kVst3ClassMembers[] = {
    {"id", EValue::ClassId, nullptr},      {"category", EValue::Text, nullptr},
    {"name", EValue::Text, nullptr},       {"vendor", EValue::Text, nullptr},
    {"version", EValue::Text, nullptr},    {"sdkVersion", EValue::Text, nullptr},
    {"subCategories", EValue::Texts, nullptr}, {"classFlags", EValue::Flags, nullptr},
    {"cardinality", EValue::Integer, nullptr},
};
const SShape kVst3Class = ShapeOf(kVst3ClassMembers, "Audio Module Class", &kVst3AudioModule);

const SMember kVst3ReportMembers[] = {
    {"format", EValue::Text, nullptr},   {"platform", EValue::Text, nullptr},
    {"binary", EValue::Text, nullptr},   {"factory", EValue::Object, &kVst3Factory},
    {"error", EValue::Text, nullptr},    {"classes", EValue::Objects, &kVst3Class},
};
const SShape kVst3Report = ShapeOf(kVst3ReportMembers);

const char* Expected(EValue type) {
    switch (type) {
        case EValue::Text:
            return "a text";
        case EValue::Count:
            return "a whole number, not negative";
        case EValue::Integer:
            return "a whole number of 32 bits";
        case EValue::Flags:
            return "a whole number of 32 bits, not negative";
        case EValue::Boolean:
            return "true or false";
        case EValue::Texts:
            return "a list of texts";
        case EValue::ClassId:
            return "32 upper-case hexadecimal digits";
        case EValue::Object:
            return "an object";
        case EValue::Objects:
            return "a list of objects";
    }
    return "";
}

bool IsClassId(const ordered_json& value) {
    if (!value.is_string() || value.get_ref<const std::string&>().size() != 32) {
        return false;
    }
    for (char c : value.get_ref<const std::string&>()) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

bool IsTexts(const ordered_json& value) {
    return value.is_array() &&
           std::all_of(value.begin(), value.end(), [](const ordered_json& item) { return item.is_string(); });
}

// Whether a value that is not an object or a list has its member's type.
bool HasPlainType(const ordered_json& value, EValue type) {
    switch (type) {
        case EValue::Text:
            return value.is_string();
        case EValue::Count:
            return value.is_number_unsigned() && value.get<uint64_t>() <= 0x7FFFFFFFu;
        case EValue::Integer:
            return value.is_number_integer() && value.get<int64_t>() >= -0x7FFFFFFFll - 1 &&
                   value.get<int64_t>() <= 0x7FFFFFFF;
        case EValue::Flags:
            return value.is_number_unsigned() && value.get<uint64_t>() <= 0xFFFFFFFFu;
        case EValue::Boolean:
            return value.is_boolean();
        case EValue::Texts:
            return IsTexts(value);
        case EValue::ClassId:
            return IsClassId(value);
        case EValue::Object:
        case EValue::Objects:
            break;
    }
    return false;
}

// Checks an object and everything in it against its shape; keeps the first
// thing that is wrong.
class CShapeChecker {
public:
    bool CheckObject(const ordered_json& object, const SShape& shape, const std::string& where) {
        std::vector<const SMember*> expected;
        AddMembers(shape, &expected);
        if (shape.extension && object.is_object() && object.value("category", std::string()) == shape.extendedCategory) {
            AddMembers(*shape.extension, &expected);
        }
        auto item = object.begin();
        for (const SMember* member : expected) {
            if (item == object.end()) {
                return Fail(where, std::string("\"") + member->key + "\" is missing");
            }
            if (item.key() != member->key) {
                return Fail(where, std::string("expected the member \"") + member->key + "\", got \"" + item.key() +
                                       "\"");
            }
            if (!CheckValue(item.value(), *member, Path(where, member->key))) {
                return false;
            }
            ++item;
        }
        if (item != object.end()) {
            return Fail(where, "unexpected member \"" + item.key() + "\" after \"" + expected.back()->key + "\"");
        }
        return true;
    }

    const std::string& Problem() const { return m_problem; }

private:
    static void AddMembers(const SShape& shape, std::vector<const SMember*>* members) {
        for (size_t i = 0; i < shape.count; ++i) {
            members->push_back(&shape.members[i]);
        }
    }

    static std::string Path(const std::string& where, const std::string& key) {
        return where.empty() ? key : where + "." + key;
    }

    bool CheckValue(const ordered_json& value, const SMember& member, const std::string& path) {
        if (member.type == EValue::Object) {
            return value.is_object() ? CheckObject(value, *member.shape, path) : Wrong(path, member.type);
        }
        if (member.type == EValue::Objects) {
            if (!value.is_array()) {
                return Wrong(path, member.type);
            }
            for (size_t i = 0; i < value.size(); ++i) {
                const std::string itemPath = path + "[" + std::to_string(i) + "]";
                if (!value[i].is_object()) {
                    return Wrong(itemPath, EValue::Object);
                }
                if (!CheckObject(value[i], *member.shape, itemPath)) {
                    return false;
                }
            }
            return true;
        }
        return HasPlainType(value, member.type) || Wrong(path, member.type);
    }

    bool Wrong(const std::string& path, EValue type) {
        return Fail(std::string(), "\"" + path + "\" must be " + Expected(type));
    }

    bool Fail(const std::string& where, const std::string& problem) {
        if (m_problem.empty()) {
            m_problem = where.empty() ? problem : where + ": " + problem;
        }
        return false;
    }

    std::string m_problem;
};

// Parses the lines as JSON, noting the first key an object holds twice (the
// library would keep one of them silently).
class CReportParser {
public:
    explicit CReportParser(const std::vector<SReportLine>& lines) : m_lines(lines) {
        for (const SReportLine& line : lines) {
            m_lineStarts.push_back(m_text.size());
            m_text += line.text;
            m_text += '\n';
        }
    }

    std::string Parse(ordered_json* report) {
        try {
            *report = ordered_json::parse(
                m_text, [this](int, ordered_json::parse_event_t event, ordered_json& parsed) {
                    Visit(event, parsed);
                    return true;
                });
        } catch (const ordered_json::parse_error& failure) {
            return ParseProblem(failure);
        } catch (const ordered_json::exception& failure) {
            return failure.what();
        }
        if (!m_twice.empty()) {
            return "the member \"" + m_twice + "\" is written twice in one object";
        }
        return std::string();
    }

private:
    void Visit(ordered_json::parse_event_t event, const ordered_json& parsed) {
        if (event == ordered_json::parse_event_t::object_start) {
            m_openKeys.emplace_back();
        } else if (event == ordered_json::parse_event_t::object_end) {
            m_openKeys.pop_back();
        } else if (event == ordered_json::parse_event_t::key && !m_openKeys.empty() &&
                   !m_openKeys.back().insert(parsed.get<std::string>()).second && m_twice.empty()) {
            m_twice = parsed.get<std::string>();
        }
    }

    // The answer's line where the parser stopped, and why in words.
    std::string ParseProblem(const ordered_json::parse_error& failure) const {
        const size_t at = failure.byte > 0 ? failure.byte - 1 : 0;
        const size_t index = static_cast<size_t>(
            std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), at) - m_lineStarts.begin() - 1);
        const std::string where = "line " + std::to_string(m_lines[std::min(index, m_lines.size() - 1)].lineNumber);
        const std::string what = failure.what();
        if (what.find("unexpected end of input") != std::string::npos) {
            return where + ": the report ends before its closing \"}\"";
        }
        if (what.find("expected end of input") != std::string::npos) {
            return where + ": more report lines after the report's closing \"}\"";
        }
        const size_t reason = what.find(": ", what.find("column"));
        return where + ": not valid JSON: " + (reason == std::string::npos ? what : what.substr(reason + 2));
    }

    const std::vector<SReportLine>& m_lines;
    std::string m_text;
    std::vector<size_t> m_lineStarts;
    std::vector<std::set<std::string>> m_openKeys;  // of each object being read
    std::string m_twice;
};

}  // namespace

std::string ParseModuleReport(const std::vector<SReportLine>& lines, EPluginFormat format, ordered_json* report) {
    if (lines.empty()) {
        return "no report";
    }
    ordered_json parsed;
    const std::string problem = CReportParser(lines).Parse(&parsed);
    if (!problem.empty()) {
        return problem;
    }
    if (!parsed.is_object()) {
        return "the report is no JSON object";
    }
    CShapeChecker checker;
    if (!checker.CheckObject(parsed, format == EPluginFormat::Clap ? kClapReport : kVst3Report, std::string())) {
        return checker.Problem();
    }
    const std::string named = parsed["format"].get<std::string>();
    if (named != FormatName(format)) {
        return "\"format\" is \"" + named + "\", but the request was a " + FormatName(format) + " one";
    }
    *report = std::move(parsed);
    return std::string();
}
