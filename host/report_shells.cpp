#include "host/report_shells.h"

namespace {

// The block's first line, anchored at the start of a line.
const char kShellsStart[] = "\n>:  \"shells\": {\n";
const char kShellsEnd[] = ">:  },\n";
const char kEntryStart[] = ">:        \"";
const size_t kIdDigits = 8;

}  // namespace

std::vector<std::string> ShellIdsInReport(const std::string& answer) {
    std::vector<std::string> ids;
    size_t at = answer.find(kShellsStart);
    if (at == std::string::npos) {
        return ids;
    }
    at += sizeof(kShellsStart) - 1;
    const size_t end = answer.find(kShellsEnd, at);
    while (at < end && answer.compare(at, sizeof(kEntryStart) - 1, kEntryStart) == 0) {
        ids.push_back(answer.substr(at + sizeof(kEntryStart) - 1, kIdDigits));
        const size_t lineEnd = answer.find('\n', at);
        if (lineEnd == std::string::npos) {
            break;
        }
        at = lineEnd + 1;
    }
    return ids;
}
