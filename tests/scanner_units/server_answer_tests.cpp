// Answers of the real server taken apart, and report lines that are not
// exactly what the server writes refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "scanner/server_answer.h"
#include "tests/scan/scan_transcript.h"
#include "tests/support/test_paths.h"

namespace {

using nlohmann::ordered_json;

// The report's members as a parser must give them, for texts that need no
// unescaping.
ordered_json ReportJson(const SReport& r) {
    ordered_json json = ordered_json::object();
    json["id"] = r.id;
    json["name"] = r.name;
    json["vendor"] = r.vendor;
    json["product"] = r.product;
    json["version"] = r.version;
    json["error"] = r.error;
    json["numInputs"] = r.numInputs;
    json["numOutputs"] = r.numOutputs;
    json["wantsMidi"] = r.wantsMidi;
    json["sendsMidi"] = r.sendsMidi;
    json["platform"] = PlatformName();
    json["audio64"] = r.audio64;
    json["category"] = r.category;
    json["synthEdit"] = r.synthEdit;
    return json;
}

SReport Refused(const std::string& error) {
    SReport report;
    report.error = error;
    return report;
}

// One server for the whole suite: each start costs a second.
class ServerAnswer : public testing::Test {
protected:
    static void SetUpTestSuite() { s_server = new CTestServer(); }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }
    static SServerAnswer Scan(const std::string& request) { return ParseServerAnswer(s_server->Scan(request)); }

    static CTestServer* s_server;
};

CTestServer* ServerAnswer::s_server = nullptr;

TEST_F(ServerAnswer, PlainAndRefusedPluginsGiveTheirReports) {
    struct {
        const char* dll;
        SReport report;
    } cases[] = {
        {"effect.dll", FixtureReport("Fixture Effect", "FxEf")},
        {"jbridge.dll", Refused("Module is a jBridge bootstrap, ignoring")},
        {"no_entry.dll", Refused("Entry point not found, not a VST plugin")},
    };
    for (const auto& c : cases) {
        const SServerAnswer answer = Scan(Fixture(c.dll));
        ASSERT_TRUE(answer.hasReport) << c.dll << ": " << answer.problem;
        EXPECT_EQ("", answer.problem);
        EXPECT_EQ(ReportJson(c.report).dump(), answer.report.dump()) << c.dll;
        EXPECT_EQ(c.report.error, answer.errorText) << c.dll;
        EXPECT_TRUE(answer.warnings.empty()) << c.dll;
        EXPECT_TRUE(answer.shellIds.empty()) << c.dll;
    }
    // Escaped text comes back as the plug-in's own.
    const SServerAnswer early = Scan(Fixture("early_product.dll"));
    ASSERT_TRUE(early.hasReport) << early.problem;
    EXPECT_EQ("Rorore Software / Devoradir", early.report["vendor"]);
}

TEST_F(ServerAnswer, ShellsAndTheirSubPluginsGiveTheirReports) {
    const SServerAnswer shell = Scan(Fixture("shell.dll"));
    ASSERT_TRUE(shell.hasReport) << shell.problem;
    SReport expected = FixtureReport("Fixture Shell", "FxSh");
    expected.category = 10;
    ordered_json json = ReportJson(expected);
    json["shells"] = ordered_json::object();
    json["shells"]["53684131"] = "Shell Alpha";
    json["shells"]["53684132"] = "Shell Beta";
    json["shells"]["53684133"] = "Caf\xc3\xa9 \xc3\xbf";
    EXPECT_EQ(json.dump(), shell.report.dump());
    EXPECT_EQ((std::vector<std::string>{"53684131", "53684132", "53684133"}), shell.shellIds);

    const SServerAnswer sub = Scan(Fixture("shell.dll") + ">53684132");
    ASSERT_TRUE(sub.hasReport) << sub.problem;
    EXPECT_EQ(ReportJson(FixtureReport("Shell Beta", "ShA2")).dump(), sub.report.dump());
    EXPECT_TRUE(sub.shellIds.empty());

    // Names like the ready line, and the warning that cut the list.
    const SServerAnswer duplicates = Scan(Fixture("endless_duplicates.dll"));
    ASSERT_TRUE(duplicates.hasReport) << duplicates.problem;
    EXPECT_EQ(R"({"00000007":"ready:"})", duplicates.report["shells"].dump());
    EXPECT_EQ(std::vector<std::string>{"Shell plugin named no end after 10000 questions, stopping"},
              duplicates.warnings);

}

TEST(ServerAnswerOfACrash, HasNoReport) {
    CTestServer server;
    ASSERT_TRUE(server.Client().Send(Fixture("crash_shell.dll") + "\n"));
    DWORD exitCode = 0;
    ASSERT_TRUE(server.Client().WaitForExit(30000, &exitCode));
    const SServerAnswer answer = ParseServerAnswer(server.Client().TakeOutput());
    EXPECT_FALSE(answer.hasReport);
    EXPECT_EQ("no report", answer.problem);
    EXPECT_TRUE(answer.report.is_null());
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

SReport ShellReport() {
    SReport report = FixtureReport("Fixture Shell", "FxSh");
    report.category = 10;
    report.shells = {{"53684131", "Shell Alpha"}, {"53684132", "Shell Beta"}};
    return report;
}

TEST(ServerAnswerLines, AnythingButTheServersLinesIsRefused) {
    const std::string plain = ReportLines(FixtureReport("Fixture Effect", "FxEf"));
    const std::string shell = ReportLines(ShellReport());
    struct {
        const char* name;
        std::string answer;
        const char* problem;  // the start of it
    } cases[] = {
        {"no comma", Replaced(plain, "\"Fixture Vendor\",", "\"Fixture Vendor\""),
         "line 4: expected the member \"vendor\""},
        {"misspelt key", Replaced(plain, "\"vendor\":", "\"vendr\":"), "line 4: expected the member \"vendor\""},
        {"unknown key first", Replaced(plain, ">:  \"id\"", ">:  \"extra\": 1,\n>:  \"id\""),
         "line 2: expected the member \"id\""},
        {"member missing", Replaced(plain, ">:  \"product\":   \"Fixture Product\",\n", ""),
         "line 5: expected the member \"product\""},
        {"members swapped", Replaced(Replaced(plain, "\"numInputs\": 2", "\"numOutputs\": 2"), "\"numOutputs\":2",
                                     "\"numInputs\":2"),
         "line 8: expected the member \"numInputs\""},
        {"number in quotes", Replaced(plain, "\"numInputs\": 2", "\"numInputs\": \"2\""), "line 8:"},
        {"fraction", Replaced(plain, "\"numInputs\": 2", "\"numInputs\": 2.5"), "line 8:"},
        {"leading zero", Replaced(plain, "\"numInputs\": 2", "\"numInputs\": 02"), "line 8:"},
        {"minus alone", Replaced(plain, "\"numInputs\": 2", "\"numInputs\": -"), "line 8:"},
        {"boolean as number", Replaced(plain, "\"wantsMidi\":  false", "\"wantsMidi\": 0"), "line 10:"},
        {"boolean in quotes", Replaced(plain, "\"wantsMidi\":  false", "\"wantsMidi\": \"false\""), "line 10:"},
        {"id of seven digits", Replaced(plain, "\"46784566\"", "\"4678456\""), "line 2:"},
        {"id in lower case", Replaced(plain, "\"46784566\"", "\"4678456f\""), "line 2:"},
        {"id bare", Replaced(plain, "\"46784566\"", "46784566"), "line 2:"},
        {"bad escape", Replaced(plain, "Fixture Effect", "Fixture \\x Effect"), "line 3:"},
        {"unclosed string", Replaced(plain, "\"Fixture Effect\",", "\"Fixture Effect,"), "line 3:"},
        {"two values", Replaced(plain, "\"Fixture Effect\",", "\"Fixture\" \"Effect\","), "line 3:"},
        {"blank after the comma", Replaced(plain, "\"Fixture Effect\",", "\"Fixture Effect\", "), "line 3:"},
        {"carriage return", Replaced(plain, "\"Fixture Effect\",\n", "\"Fixture Effect\",\r\n"), "line 3:"},
        {"no opening", Replaced(plain, ">:{\n", ""), "line 1: expected the report's opening"},
        {"no closing", Replaced(plain, ">:}\n", ""), "the report ends before its closing"},
        {"closing with a comma", Replaced(plain, ">:}\n", ">:},\n"), "line 16: expected the report's closing"},
        {"last line cut", plain.substr(0, plain.size() - 1), "line 16: a report line without its line feed"},
        {"shells for no shell", Replaced(plain, ">:}\n", ">:  \"shells\": {\n>:  },\n>:}\n"),
         "line 16: expected the report's closing"},
        {"shell id lower case", Replaced(shell, "\"53684131\": \"Shell Alpha\"", "\"5368413a\": \"Shell Alpha\""),
         "line 17: expected a sub-plugin line"},
        {"shell id twice", Replaced(shell, "53684132", "53684131"), "line 18: the sub-plugin 53684131 is listed twice"},
        {"shell name a number", Replaced(shell, "\"Shell Beta\"", "7"), "line 18: expected a sub-plugin line"},
        {"shells not closed", Replaced(shell, ">:  },\n", ""), "line 19: expected a sub-plugin line"},
        {"shells closed without comma", Replaced(shell, ">:  },\n", ">:  }\n"), "line 19: expected a sub-plugin"},
        {"second report", plain + plain, "line 17: a second report begins"},
        {"no report at all", "info:Scanning plugin: 'x'\nerror:Request longer than 1023 bytes, ignoring\n",
         "no report"},
    };
    for (const auto& c : cases) {
        const SServerAnswer answer = ParseServerAnswer(c.answer);
        EXPECT_FALSE(answer.hasReport) << c.name;
        EXPECT_EQ(0u, answer.problem.find(c.problem)) << c.name << ": " << answer.problem;
        EXPECT_TRUE(answer.report.is_null()) << c.name;
        EXPECT_TRUE(answer.shellIds.empty()) << c.name;
    }
}

TEST(ServerAnswerLines, ValuesAreTakenAsTheJsonParserTakesThem) {
    const std::string plain = ReportLines(FixtureReport("Fixture Effect", "FxEf"));
    struct {
        const char* key;
        const char* written;  // the member's text in the report as written
        const char* value;    // what it is replaced with
    } cases[] = {
        {"numInputs", "\"numInputs\": 2", "-1"},
        {"numInputs", "\"numInputs\": 2", "0"},
        {"numInputs", "\"numInputs\": 2", "-0"},
        {"numInputs", "\"numInputs\": 2", "123456789012345678"},
        {"numInputs", "\"numInputs\": 2", "12345678901234567890"},
        {"numInputs", "\"numInputs\": 2", "2 "},
        {"wantsMidi", "\"wantsMidi\":  false", "true"},
        {"name", "\"Fixture Effect\"", "\"Plain ASCII ~ <>{}\""},
        {"name", "\"Fixture Effect\"", "\"\""},
        {"name", "\"Fixture Effect\"", "\"\\u00dcber \\t tab\""},
        {"name", "\"Fixture Effect\"", "\"\xc3\x9c raw UTF-8\""},
    };
    for (const auto& c : cases) {
        const std::string member = std::string(c.written).substr(0, std::string(c.written).find(':') + 1);
        const std::string replacement = c.key == std::string("name") ? c.value : member + " " + c.value;
        const SServerAnswer parsed = ParseServerAnswer(Replaced(plain, c.written, replacement));
        ASSERT_TRUE(parsed.hasReport) << c.value << ": " << parsed.problem;
        const nlohmann::ordered_json expected = nlohmann::ordered_json::parse(c.value);
        EXPECT_EQ(expected, parsed.report[c.key]) << c.value;
        EXPECT_EQ(expected.type(), parsed.report[c.key].type()) << c.value;
    }
}

TEST(ServerAnswerLines, ShellReportsWithoutTheirBlockAreRefused) {
    std::string answer = ReportLines(ShellReport());
    answer = Replaced(answer,
                      ">:  \"shells\": {\n>:        \"53684131\": \"Shell Alpha\",\n"
                      ">:        \"53684132\": \"Shell Beta\",\n>:  },\n",
                      "");
    const SServerAnswer parsed = ParseServerAnswer(answer);
    EXPECT_FALSE(parsed.hasReport);
    EXPECT_EQ(0u, parsed.problem.find("line 16: expected the \"shells\" block of a shell plug-in")) << parsed.problem;
}

TEST(ServerAnswerLines, OnlyLinesThatStartWithTheLevelAreReportLines) {
    SReport report = FixtureReport("Name \\\"with\\\" >:{ and \\\\ and a line feed\\n>:}", "FxEf");
    const std::string answer = "info:Scanning plugin: 'C:\\Plugins\\>:}.dll'\n"
                               "info:Found shell: 00000001 - a name with a line feed\\n>:}\n"
                               "warn:first >:{\n" +
                               Replaced(ReportLines(report), ">:  \"error\"",
                                        "warn:inside the report\n>:  \"error\"") +
                               "info:after the report >:{\n";
    const SServerAnswer parsed = ParseServerAnswer(answer);
    ASSERT_TRUE(parsed.hasReport) << parsed.problem;
    EXPECT_EQ("Name \"with\" >:{ and \\ and a line feed\n>:}", parsed.report["name"]);
    EXPECT_EQ((std::vector<std::string>{"first >:{", "inside the report"}), parsed.warnings);
}

TEST(ServerAnswerLines, LongShellListsAreTakenWhole) {
    SReport report = ShellReport();
    report.shells.clear();
    char id[9];
    for (int i = 1; i <= 10000; ++i) {
        std::snprintf(id, sizeof(id), "%08X", i);
        report.shells.emplace_back(id, "Sub " + std::to_string(i));
    }
    const SServerAnswer parsed = ParseServerAnswer(ReportLines(report));
    ASSERT_TRUE(parsed.hasReport) << parsed.problem;
    ASSERT_EQ(10000u, parsed.shellIds.size());
    EXPECT_EQ("00002710", parsed.shellIds.back());
    EXPECT_EQ("Sub 10000", parsed.report["shells"]["00002710"]);
    EXPECT_EQ("00000001", parsed.report["shells"].begin().key());
}

TEST(ServerAnswerLines, BlanksAroundKeysAndColonsMayVary) {
    std::string answer = ReportLines(ShellReport());
    answer = Replaced(answer, ">:  \"id\":        \"", ">:\"id\":\"");
    answer = Replaced(answer, ">:  \"numOutputs\":2,", ">:      \"numOutputs\"   :   2,");
    answer = Replaced(answer, ">:  \"shells\": {", ">:\"shells\":{");
    answer = Replaced(answer, ">:        \"53684131\": \"", ">:\"53684131\":\"");
    answer = Replaced(answer, ">:  },", ">:},");
    const SServerAnswer parsed = ParseServerAnswer("error:Bad magic\n" + answer + "info:Finished");
    ASSERT_TRUE(parsed.hasReport) << parsed.problem;
    EXPECT_EQ(2, parsed.report["numOutputs"]);
    EXPECT_EQ("46785368", parsed.report["id"]);
    EXPECT_EQ((std::vector<std::string>{"53684131", "53684132"}), parsed.shellIds);
    EXPECT_EQ("Bad magic", parsed.errorText);
}

}  // namespace
