#include "host/ready_line_finder.h"

namespace {

const char kReadyLine[] = "ready:\n";
const size_t kReadyLineLength = sizeof(kReadyLine) - 1;

}  // namespace

// "ready:\n" counts only as a line of its own: a log line may end in the same
// text, a plug-in's name for instance.
size_t CReadyLineFinder::Find(const std::string& output) {
    for (size_t at = output.find(kReadyLine, m_from); at != std::string::npos;
         at = output.find(kReadyLine, at + 1)) {
        if (at == 0 || output[at - 1] == '\n') {
            return at;
        }
    }
    // A ready line that is still arriving starts in the last bytes.
    m_from = output.size() >= kReadyLineLength ? output.size() - kReadyLineLength + 1 : 0;
    return std::string::npos;
}
