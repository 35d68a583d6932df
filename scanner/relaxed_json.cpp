#include "scanner/relaxed_json.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Where the comment at `at` ends (the index of its last character), or
// std::string::npos when it runs to the end of the text.
size_t CommentEnd(const std::string& text, size_t at) {
    if (text.compare(at, 2, "//") == 0) {
        const size_t lineFeed = text.find('\n', at);
        return lineFeed == std::string::npos ? std::string::npos : lineFeed;
    }
    const size_t end = text.find("*/", at + 2);
    return end == std::string::npos ? std::string::npos : end + 1;
}

bool IsCommentStart(const std::string& text, size_t at) {
    return text.compare(at, 2, "//") == 0 || text.compare(at, 2, "/*") == 0;
}

// The index of the next character that is neither blank nor comment, or the
// text's size.
size_t NextSignificant(const std::string& text, size_t at) {
    while (at < text.size()) {
        if (IsBlank(text[at])) {
            ++at;
        } else if (IsCommentStart(text, at)) {
            const size_t end = CommentEnd(text, at);
            if (end == std::string::npos) {
                return text.size();
            }
            at = end + 1;
        } else {
            return at;
        }
    }
    return at;
}

// The index of the quote that ends the string opened at `at`, or the text's size.
size_t StringEnd(const std::string& text, size_t at) {
    for (++at; at < text.size() && text[at] != '"'; ++at) {
        if (text[at] == '\\') {
            ++at;
        }
    }
    return at < text.size() ? at : text.size();
}

// The parser's message without its "[json.exception.parse_error.101] " tag.
std::string Message(const std::exception& failure) {
    const std::string what = failure.what();
    const size_t tagEnd = what[0] == '[' ? what.find("] ") : std::string::npos;
    return tagEnd == std::string::npos ? what : what.substr(tagEnd + 2);
}

}  // namespace

bool BlankTrailingCommas(std::string* text, int maxDepth) {
    std::string& t = *text;
    int depth = 0;
    char last = 0;  // the last character outside blanks and comments
    for (size_t at = 0; at < t.size(); ++at) {
        const char c = t[at];
        if (IsBlank(c)) {
            continue;
        }
        if (IsCommentStart(t, at)) {
            at = CommentEnd(t, at);
            if (at == std::string::npos) {
                break;
            }
            continue;
        }
        if (c == '"') {
            at = StringEnd(t, at);
        } else if (c == '{' || c == '[') {
            if (++depth > maxDepth) {
                return false;
            }
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == ',' && last != ',' && last != '{' && last != '[') {
            // Only a comma behind a value trails: "[,]" and "[1,,]" stay wrong.
            const size_t next = NextSignificant(t, at + 1);
            if (next < t.size() && (t[next] == '}' || t[next] == ']')) {
                t[at] = ' ';
            }
        }
        last = c;
    }
    return true;
}

bool ParseRelaxedJson(const std::string& text, nlohmann::ordered_json* json, std::string* error) {
    std::string relaxed = text;
    if (!BlankTrailingCommas(&relaxed, kRelaxedJsonDepth)) {
        *error = "objects and lists nest deeper than " + std::to_string(kRelaxedJsonDepth) + " levels";
        return false;
    }
    try {
        *json = nlohmann::ordered_json::parse(relaxed, nullptr, true, true);
    } catch (const nlohmann::ordered_json::exception& failure) {
        *error = Message(failure);
        return false;
    }
    return true;
}
