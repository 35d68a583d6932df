// The ready line is found however the output is cut into chunks, and only
// as a line of its own.

#include <string>

#include <gtest/gtest.h>

#include "host/ready_line_finder.h"

namespace {

// Feeds output to a finder in two chunks cut at `cut`, searching after each
// as the client does, and answers where it found the ready line.
size_t FindAcrossCut(const std::string& output, size_t cut) {
    CReadyLineFinder finder;
    std::string arrived = output.substr(0, cut);
    const size_t early = finder.Find(arrived);
    if (early != std::string::npos) {
        return early;
    }
    arrived += output.substr(cut);
    return finder.Find(arrived);
}

TEST(ReadyLineFinder, FindsTheLineWhereverTheChunksAreCut) {
    struct {
        const char* output;
        size_t expected;
    } cases[] = {
        {"ready:\n", 0},
        {"info:a\nready:\n", 7},
        {"info:Found shell: 00000007 - ready:\nready:\n", 36},
        {"info:x ready:\ninfo:y\nready:\n>:z\n", 21},
        {"info:no end ready:\n", std::string::npos},
        {"ready:", std::string::npos},
    };
    for (const auto& c : cases) {
        const std::string output = c.output;
        for (size_t cut = 0; cut <= output.size(); ++cut) {
            EXPECT_EQ(c.expected, FindAcrossCut(output, cut)) << output << " cut at " << cut;
        }
    }
}

TEST(ReadyLineFinder, SearchesAgainFromTheStartAfterARestart) {
    CReadyLineFinder finder;
    std::string output = "info:a long answer without its end\n";
    EXPECT_EQ(std::string::npos, finder.Find(output));
    output = "ready:\n";
    finder.Restart();
    EXPECT_EQ(0u, finder.Find(output));
}

TEST(ReadyLineFinder, OutputArrivingByteByByte) {
    const std::string whole = "info:x ready:\ninfo:y\nready:\n";
    CReadyLineFinder finder;
    std::string output;
    for (char byte : whole) {
        output += byte;
        const size_t expected = output == whole ? 21 : std::string::npos;
        EXPECT_EQ(expected, finder.Find(output)) << output;
    }
}

}  // namespace
