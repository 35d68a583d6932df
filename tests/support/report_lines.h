#pragma once

// The pieces of a report's lines as the server writes them, for the
// transcripts of every format: one member a line, at level ">".

#include <string>
#include <vector>

// `>:<indent>"key": value`, a comma after all but the object's last member.
std::string ReportMember(const std::string& indent, const std::string& key, const std::string& value, bool last);

std::string Quoted(const std::string& text);

// A list of texts on one line: ["a", "b"], or [].
std::string QuotedList(const std::vector<std::string>& texts);
