#include "host/report_shells.h"

#include <gtest/gtest.h>

namespace {

const char kReportHead[] =
    "info:Finished\n>:{\n>:  \"id\":        \"00000000\",\n>:  \"category\":  10,\n>:  \"synthEdit\": false,\n";

TEST(ReportShells, ListsTheIdsOfTheShellsBlock) {
    const std::string answer = std::string(kReportHead) +
                               ">:  \"shells\": {\n"
                               ">:        \"53684131\": \"Alpha\",\n"
                               ">:        \"FFFFFFFF\": \"\\\"quoted\\\" \\u00e9\",\n"
                               ">:  },\n>:}\n";
    EXPECT_EQ((std::vector<std::string>{"53684131", "FFFFFFFF"}), ShellIdsInReport(answer));
}

TEST(ReportShells, NoneWithoutOrWithAnEmptyBlock) {
    EXPECT_TRUE(ShellIdsInReport(std::string(kReportHead) + ">:}\n").empty());
    EXPECT_TRUE(ShellIdsInReport(std::string(kReportHead) + ">:  \"shells\": {\n>:  },\n>:}\n").empty());
    // Text inside another line that merely looks like a block start is not one.
    EXPECT_TRUE(ShellIdsInReport("info:Found shell: 00000001 - >:  \"shells\": {\n"
                                 ">:        \"00000002\": \"Forged\",\n")
                    .empty());
}

}  // namespace
