// VST3 module descriptions (moduleinfo.json): read leniently as their makers
// write them, refused when they are no JSON object, and compared with what
// the module itself reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module_report_samples.h"
#include "scanner/module_info.h"
#include "scanner/relaxed_json.h"
#include "scratch_folder.h"

namespace {

using nlohmann::ordered_json;

TEST(RelaxedJson, CommentsAndTrailingCommasOutsideStringsAreAllowed) {
    const struct {
        const char* text;
        const char* json;  // compact, as parsed
    } cases[] = {
        {"{\"a\": 1,}", R"({"a":1})"},
        {"[1, 2 , ]", "[1,2]"},
        {"{\"a\": [1,\n  // the last one\n  ],\n /* end */ }", R"({"a":[1]})"},
        {"[1, /* a comment, ] */ ]", "[1]"},
        {"{\"a\": \"x,]\", \"b\": \"y,}\",}", R"({"a":"x,]","b":"y,}"})"},
        {"{\"a\": \"quote \\\" ,]\",}", R"({"a":"quote \" ,]"})"},
        {"{\"a\": \"//not a comment\", \"b\": \"/* nor this */\"}", R"({"a":"//not a comment","b":"/* nor this */"})"},
        {"\xEF\xBB\xBF{\"bom\": true}", R"({"bom":true})"},
    };
    for (const auto& c : cases) {
        ordered_json json;
        std::string error;
        ASSERT_TRUE(ParseRelaxedJson(c.text, &json, &error)) << c.text << ": " << error;
        EXPECT_EQ(c.json, json.dump()) << c.text;
    }
}

TEST(RelaxedJson, EverythingElseStaysRefused) {
    const struct {
        std::string text;
        const char* error;  // the start of it
    } cases[] = {
        {"[1,,]", "syntax error while parsing value"},
        {"[,]", "syntax error while parsing value"},
        {"{'a': 1}", "syntax error while parsing object key"},
        {"{a: 1}", "syntax error while parsing object key"},
        {"[1] [2]", "syntax error while parsing value - unexpected '['; expected end of input"},
        {"[1, /* never closed", "syntax error while parsing value"},
        {std::string(65, '[') + std::string(65, ']'), "objects and lists nest deeper than 64 levels"},
    };
    for (const auto& c : cases) {
        ordered_json json;
        std::string error;
        EXPECT_FALSE(ParseRelaxedJson(c.text, &json, &error)) << c.text;
        EXPECT_NE(std::string::npos, error.find(c.error)) << c.text << ": " << error;
    }
    ordered_json deepest;
    std::string error;
    EXPECT_TRUE(ParseRelaxedJson(std::string(64, '[') + std::string(64, ']'), &deepest, &error)) << error;
}

TEST(ModuleInfoFile, IsReadLenientlyOrRefusedWithWhy) {
    CScratchFolder folder;
    const std::wstring file = folder.Path(L"moduleinfo.json");
    WriteBytes(file, "{\n  // written by a build tool\n  \"Name\": \"Demo\",\n  \"Classes\": [],\n}\n");
    ordered_json content;
    std::string problem;
    ASSERT_TRUE(ReadModuleInfo(file, &content, &problem)) << problem;
    EXPECT_EQ(R"({"Name":"Demo","Classes":[]})", content.dump());

    const struct {
        std::string bytes;
        const char* problem;  // the start of it
    } cases[] = {
        {"{\"Name\": \"Demo\"",
         "is not valid JSON: parse error at line 1, column 16: syntax error while parsing object - unexpected end "
         "of input"},
        {"[1, 2]", "is no JSON object"},
        {"", "is not valid JSON: parse error at line 1, column 1: syntax error while parsing value - unexpected end"},
        {"{\"Name\":\n \"caf\xE9\"}",
         "is not valid JSON: parse error at line 2, column 7: syntax error while parsing value - invalid string: "
         "ill-formed UTF-8 byte"},
        {std::string(kModuleInfoMaxBytes + 1, ' '), "is larger than 4 MiB"},
    };
    for (const auto& c : cases) {
        WriteBytes(file, c.bytes);
        ordered_json kept = "kept";
        EXPECT_FALSE(ReadModuleInfo(file, &kept, &problem)) << c.problem;
        EXPECT_EQ(0u, problem.find(c.problem)) << problem;
        EXPECT_EQ("kept", kept) << c.problem;
    }
    EXPECT_FALSE(ReadModuleInfo(folder.Path(L"none.json"), &content, &problem));
    EXPECT_EQ(0u, problem.find("cannot be opened: ")) << problem;
}

// The description of Vst3ReportSample's module as its maker would write it.
ordered_json AgreeingModuleInfo() {
    ordered_json info = ordered_json::object();
    info["Name"] = "Demo";
    info["Classes"] = ordered_json::array();
    const ordered_json report = Vst3ReportSample();
    for (const ordered_json& reported : report["classes"]) {
        info["Classes"].push_back({{"CID", reported["id"]},
                                   {"Category", reported["category"]},
                                   {"Name", reported["name"]},
                                   {"Version", reported["version"]}});
    }
    return info;
}

TEST(ModuleInfoContradictions, ClassesMissingOnEitherSideOrNamedOrVersionedOtherwiseAreNamed) {
    const ordered_json report = Vst3ReportSample();
    ordered_json renamed = AgreeingModuleInfo();
    renamed["Classes"][1]["Name"] = "Old Effect";
    renamed["Classes"][0]["Version"] = "0.9.0";
    ordered_json missing = AgreeingModuleInfo();
    missing["Classes"].erase(2);
    ordered_json extra = AgreeingModuleInfo();
    extra["Classes"].push_back({{"CID", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"}, {"Name", "Gone"}});
    // The description's makers write the GUID's first fields as numbers on Windows; lower case is allowed.
    ordered_json guidOrder = AgreeingModuleInfo();
    guidOrder["Classes"][0]["CID"] = "67452301ab89efcd0123456789abcdef";
    ordered_json noNames = AgreeingModuleInfo();
    for (ordered_json& described : noNames["Classes"]) {
        described.erase("Name");
        described.erase("Version");
    }
    ordered_json badClass = AgreeingModuleInfo();
    badClass["Classes"].push_back(7);
    const struct {
        const char* name;
        ordered_json moduleInfo;
        std::vector<std::string> found;
    } cases[] = {
        {"agreeing", AgreeingModuleInfo(), {}},
        {"in the GUID's order", guidOrder, {}},
        {"without names and versions", noNames, {}},
        {"renamed and versioned",
         renamed,
         {"moduleinfo.json gives the version of the class 0123456789ABCDEF0123456789ABCDEF \"0.9.0\", the module "
          "\"1.0.0\"",
          "moduleinfo.json names the class FEDCBA9876543210FEDCBA9876543210 \"Old Effect\", the module \"Demo "
          "Effect\""}},
        {"a class it does not list",
         missing,
         {"the module offers the class 00112233445566778899AABBCCDDEEFF \"Demo Controller\", which moduleinfo.json "
          "does not list"}},
        {"a class the module does not offer",
         extra,
         {"moduleinfo.json lists the class AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA \"Gone\", which the module does not "
          "offer"}},
        {"a class that is no object", badClass, {"moduleinfo.json's class 4 has no \"CID\" text"}},
        {"no classes", {{"Name", "Demo"}}, {"moduleinfo.json has no \"Classes\" list"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.found, ModuleInfoContradictions(c.moduleInfo, report)) << c.name;
    }
}

TEST(ModuleInfoContradictions, ManyAreCountedNotListed) {
    ordered_json info = ordered_json::object();
    info["Classes"] = ordered_json::array();
    for (int i = 0; i < 1000; ++i) {
        info["Classes"].push_back({{"CID", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"}, {"Name", "Same"}});
    }
    const std::vector<std::string> found = ModuleInfoContradictions(info, Vst3ReportSample());
    ASSERT_EQ(21u, found.size());
    EXPECT_EQ("moduleinfo.json: 983 more contradictions left out", found.back());
}

}  // namespace
