// CLAP and VST3 reports taken apart: one JSON object over the report lines,
// taken only with exactly the members of its format, in order and typed.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "module_report_samples.h"
#include "scanner/server_answer.h"

namespace {

using nlohmann::ordered_json;

// The object with `key`'s member put in place of, before or after another,
// or removed: ordered_json keeps its members in insertion order.
ordered_json Rebuilt(const ordered_json& object, const std::function<void(const std::string&, const ordered_json&,
                                                                         ordered_json*)>& copy) {
    ordered_json rebuilt = ordered_json::object();
    for (const auto& item : object.items()) {
        copy(item.key(), item.value(), &rebuilt);
    }
    return rebuilt;
}

ordered_json Without(const ordered_json& object, const std::string& key) {
    return Rebuilt(object, [&](const std::string& k, const ordered_json& v, ordered_json* out) {
        if (k != key) {
            (*out)[k] = v;
        }
    });
}

ordered_json WithBefore(const ordered_json& object, const std::string& before, const std::string& key,
                        const ordered_json& value) {
    return Rebuilt(object, [&](const std::string& k, const ordered_json& v, ordered_json* out) {
        if (k == before) {
            (*out)[key] = value;
        }
        (*out)[k] = v;
    });
}

ordered_json Swapped(const ordered_json& object, const std::string& first, const std::string& second) {
    return Rebuilt(object, [&](const std::string& k, const ordered_json& v, ordered_json* out) {
        if (k == first) {
            (*out)[second] = object[second];
        } else if (k == second) {
            (*out)[first] = object[first];
        } else {
            (*out)[k] = v;
        }
    });
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(ModuleReport, ClapAndVst3ReportsAreTakenWithEveryMember) {
    for (const ordered_json& sample : {ClapReportSample(), Vst3ReportSample()}) {
        const EPluginFormat format = sample["format"] == "clap" ? EPluginFormat::Clap : EPluginFormat::Vst3;
        const SServerAnswer answer =
            ParseServerAnswer("warn:one\n" + AnswerOf(sample) + "warn:two\nerror:not this\n", format);
        ASSERT_TRUE(answer.hasReport) << answer.problem;
        EXPECT_EQ("", answer.problem);
        EXPECT_EQ(sample.dump(), answer.report.dump());
        EXPECT_EQ((std::vector<std::string>{"one", "two"}), answer.warnings);
        EXPECT_EQ("not this", answer.errorText);
        EXPECT_TRUE(answer.shellIds.empty());
    }
}

TEST(ModuleReport, FactoryFlagsAreSignedAsTheFactoryGivesThem) {
    ordered_json report = Vst3ReportSample();
    report["factory"]["flags"] = -1;
    const SServerAnswer answer = ParseServerAnswer(AnswerOf(report), EPluginFormat::Vst3);
    ASSERT_TRUE(answer.hasReport) << answer.problem;
    EXPECT_EQ(-1, answer.report["factory"]["flags"]);
}

TEST(ModuleReport, TheWritersLayoutWithEscapesAndEmptyListsIsTaken) {
    const std::string answer =
        "info:Scanning plugin: 'C:\\Plugins\\None.clap'\n"
        "error:No plug-in in the factory\n"
        ">:{\n"
        ">:  \"format\": \"clap\",\n"
        ">:  \"platform\": \"x64\",\n"
        ">:  \"clapVersion\": \"1.2.2\",\n"
        ">:  \"error\": \"No \\\"plug-in\\\" \\u00e9\",\n"
        ">:  \"plugins\": []\n"
        ">:}\n";
    const SServerAnswer parsed = ParseServerAnswer(answer, EPluginFormat::Clap);
    ASSERT_TRUE(parsed.hasReport) << parsed.problem;
    EXPECT_EQ("No \"plug-in\" \xc3\xa9", parsed.report["error"]);
    EXPECT_EQ("[]", parsed.report["plugins"].dump());
    EXPECT_EQ("No plug-in in the factory", parsed.errorText);
}

TEST(ModuleReport, AnythingButTheFormatsShapeIsRefused) {
    const ordered_json clap = ClapReportSample();
    const ordered_json vst3 = Vst3ReportSample();
    const auto clapWithPlugin = [&](size_t index, const ordered_json& plugin) {
        ordered_json report = clap;
        report["plugins"][index] = plugin;
        return report;
    };
    const auto vst3WithClass = [&](size_t index, const ordered_json& audioClass) {
        ordered_json report = vst3;
        report["classes"][index] = audioClass;
        return report;
    };
    const auto clapMember = [&](const char* key, const ordered_json& value) {
        ordered_json plugin = clap["plugins"][0];
        plugin[key] = value;
        return clapWithPlugin(0, plugin);
    };
    const auto vst3Member = [&](const char* key, const ordered_json& value) {
        ordered_json audioClass = vst3["classes"][0];
        audioClass[key] = value;
        return vst3WithClass(0, audioClass);
    };
    ordered_json controllerWithBuses = vst3["classes"][2];
    controllerWithBuses["inputs"] = 0;
    ordered_json factoryWithoutFlags = vst3;
    factoryWithoutFlags["factory"] = Without(vst3["factory"], "flags");
    const auto factoryFlags = [&](const ordered_json& flags) {
        ordered_json report = vst3;
        report["factory"]["flags"] = flags;
        return report;
    };
    ordered_json pluginsObject = clap;
    pluginsObject["plugins"] = ordered_json::object();
    ordered_json wrongFormat = clap;
    wrongFormat["format"] = "vst3";
    struct {
        const char* name;
        EPluginFormat format;
        ordered_json report;
        const char* problem;
    } cases[] = {
        {"member missing", EPluginFormat::Clap, clapWithPlugin(0, Without(clap["plugins"][0], "error")),
         "plugins[0]: \"error\" is missing"},
        {"member added at the end", EPluginFormat::Clap, clapMember("extra", 1),
         "plugins[0]: unexpected member \"extra\" after \"error\""},
        {"member added first", EPluginFormat::Clap, WithBefore(clap, "format", "extra", 1),
         "expected the member \"format\", got \"extra\""},
        {"members swapped", EPluginFormat::Clap, clapWithPlugin(1, Swapped(clap["plugins"][1], "inputs", "outputs")),
         "plugins[1]: expected the member \"inputs\", got \"outputs\""},
        {"negative count", EPluginFormat::Clap, clapMember("inputs", -1),
         "\"plugins[0].inputs\" must be a whole number, not negative"},
        {"fraction", EPluginFormat::Clap, clapMember("midiInputs", 1.5),
         "\"plugins[0].midiInputs\" must be a whole number, not negative"},
        {"count in quotes", EPluginFormat::Clap, clapMember("outputs", "2"),
         "\"plugins[0].outputs\" must be a whole number, not negative"},
        {"count past 32 bits", EPluginFormat::Clap, clapMember("outputs", 0x80000000u),
         "\"plugins[0].outputs\" must be a whole number, not negative"},
        {"feature a number", EPluginFormat::Clap, clapMember("features", {"stereo", 2}),
         "\"plugins[0].features\" must be a list of texts"},
        {"boolean as number", EPluginFormat::Clap, clapMember("instrument", 0),
         "\"plugins[0].instrument\" must be true or false"},
        {"text as null", EPluginFormat::Clap, clapMember("name", nullptr), "\"plugins[0].name\" must be a text"},
        {"plugins missing", EPluginFormat::Clap, Without(clap, "plugins"), "\"plugins\" is missing"},
        {"plugins an object", EPluginFormat::Clap, pluginsObject, "\"plugins\" must be a list of objects"},
        {"plugin a text", EPluginFormat::Clap, clapWithPlugin(1, "Demo Synth"), "\"plugins[1]\" must be an object"},
        {"another format's report", EPluginFormat::Clap, vst3, "expected the member \"clapVersion\", got \"binary\""},
        {"format named otherwise", EPluginFormat::Clap, wrongFormat,
         "\"format\" is \"vst3\", but the request was a clap one"},
        {"class id in lower case", EPluginFormat::Vst3, vst3Member("id", "0123456789abcdef0123456789abcdef"),
         "\"classes[0].id\" must be 32 upper-case hexadecimal digits"},
        {"class id short", EPluginFormat::Vst3, vst3Member("id", "0123456789ABCDEF"),
         "\"classes[0].id\" must be 32 upper-case hexadecimal digits"},
        {"audio module without a bus member", EPluginFormat::Vst3,
         vst3WithClass(1, Without(vst3["classes"][1], "inputs")),
         "classes[1]: expected the member \"inputs\", got \"outputs\""},
        {"controller with buses", EPluginFormat::Vst3, vst3WithClass(2, controllerWithBuses),
         "classes[2]: unexpected member \"inputs\" after \"cardinality\""},
        {"flags past 32 bits", EPluginFormat::Vst3, vst3Member("classFlags", 0x100000000ull),
         "\"classes[0].classFlags\" must be a whole number of 32 bits, not negative"},
        {"negative flags", EPluginFormat::Vst3, vst3Member("classFlags", -1),
         "\"classes[0].classFlags\" must be a whole number of 32 bits, not negative"},
        {"cardinality past 32 bits", EPluginFormat::Vst3, vst3Member("cardinality", 0x80000000u),
         "\"classes[0].cardinality\" must be a whole number of 32 bits"},
        {"factory without flags", EPluginFormat::Vst3, factoryWithoutFlags, "factory: \"flags\" is missing"},
        {"factory flags past 32 bits", EPluginFormat::Vst3, factoryFlags(0x80000000u),
         "\"factory.flags\" must be a whole number of 32 bits"},
        {"factory a text", EPluginFormat::Vst3, WithBefore(Without(vst3, "factory"), "error", "factory", "x"),
         "\"factory\" must be an object"},
    };
    for (const auto& c : cases) {
        const SServerAnswer answer = ParseServerAnswer(AnswerOf(c.report), c.format);
        EXPECT_FALSE(answer.hasReport) << c.name;
        EXPECT_EQ(c.problem, answer.problem) << c.name;
        EXPECT_TRUE(answer.report.is_null()) << c.name;
    }
}

TEST(ModuleReport, LinesThatAreNoSingleJsonObjectAreRefusedWithTheirLine) {
    const std::string plain = AnswerOf(ClapReportSample());
    const std::string lastLine = ">:}\n";
    struct {
        const char* name;
        std::string answer;
        const char* problem;  // the start of it
    } cases[] = {
        {"a member twice", Replaced(plain, ">:  \"clapVersion\"", ">:  \"error\": \"\",\n>:  \"clapVersion\""),
         "the member \"error\" is written twice in one object"},
        {"second report", plain + ReportLinesOf(ClapReportSample().dump()),
         "line 55: more report lines after the report's closing \"}\""},
        {"no closing", Replaced(plain, "\n" + lastLine, "\n"), "line 52: the report ends before its closing \"}\""},
        {"trailing comma", Replaced(plain, "\"1.2.2\",\n>:  \"error\": \"\",", "\"1.2.2\",\n>:  \"error\": \"\",,"),
         "line 6: not valid JSON: syntax error while parsing object key"},
        {"single quotes", Replaced(plain, "\"x86\"", "'x86'"), "line 4: not valid JSON: syntax error"},
        {"last line cut", plain.substr(0, plain.find(lastLine) + lastLine.size() - 1),
         "line 53: a report line without its line feed, got: >:}"},
        {"a list, not an object", "info:x\n>:[\n>:  1\n>:]\n", "the report is no JSON object"},
        {"no report lines", "info:Scanning plugin: 'x.clap'\nerror:Request longer than 1023 bytes, ignoring\n",
         "no report"},
    };
    for (const auto& c : cases) {
        const SServerAnswer answer = ParseServerAnswer(c.answer, EPluginFormat::Clap);
        EXPECT_FALSE(answer.hasReport) << c.name;
        EXPECT_EQ(0u, answer.problem.find(c.problem)) << c.name << ": " << answer.problem;
        EXPECT_TRUE(answer.report.is_null()) << c.name;
    }
    // A VST 2.x report is no CLAP report, and a CLAP report no VST 2.x one.
    const SServerAnswer vst2 = ParseServerAnswer(plain, EPluginFormat::Vst2);
    EXPECT_FALSE(vst2.hasReport);
    EXPECT_EQ(0u, vst2.problem.find("line 3: expected the member \"id\"")) << vst2.problem;
}

}  // namespace
