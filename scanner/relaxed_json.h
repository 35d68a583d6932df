#pragma once

#include <string>

#include <nlohmann/json.hpp>

// Parses JSON as hand-written description files allow it: "//" and "/* */"
// comments, and a comma after the last member of an object or the last item
// of a list. Nothing else is relaxed. Values nested deeper than
// kRelaxedJsonDepth are refused before parsing, so that no hostile file makes
// the recursive parts of the JSON library run out of stack. False with the
// reason (the parser's message, with line and column) when the text is not
// such JSON.
const int kRelaxedJsonDepth = 64;
bool ParseRelaxedJson(const std::string& text, nlohmann::ordered_json* json, std::string* error);

// The text with every trailing comma outside strings and comments replaced by
// a blank, so that line and column numbers stay those of the text; false when
// objects and lists nest deeper than `maxDepth`.
bool BlankTrailingCommas(std::string* text, int maxDepth);
