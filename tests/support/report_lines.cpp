#include "tests/support/report_lines.h"

std::string ReportMember(const std::string& indent, const std::string& key, const std::string& value, bool last) {
    return ">:" + indent + "\"" + key + "\": " + value + (last ? "\n" : ",\n");
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string QuotedList(const std::vector<std::string>& texts) {
    std::string list = "[";
    for (size_t i = 0; i < texts.size(); ++i) {
        list += (i > 0 ? ", " : "") + Quoted(texts[i]);
    }
    return list + "]";
}
