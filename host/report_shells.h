#pragma once

#include <string>
#include <vector>

// The sub-plugin ids (eight hexadecimal digits each) that the report in a
// server's answer lists in its "shells" block; empty when there is none.
std::vector<std::string> ShellIdsInReport(const std::string& answer);
