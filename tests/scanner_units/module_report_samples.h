#pragma once

#include <string>

#include <nlohmann/json.hpp>

// Reports of the whole-module formats with every member, as the server's
// contract shapes them: a CLAP module of an effect and an instrument, and a
// VST3 module of an instrument, an effect and a controller.
nlohmann::ordered_json ClapReportSample();
nlohmann::ordered_json Vst3ReportSample();

// The report as the server writes it: one channel line at the report level
// per line of its pretty text, between other levels' lines.
std::string AnswerOf(const nlohmann::ordered_json& report);
std::string ReportLinesOf(const std::string& text);
