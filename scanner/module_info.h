#pragma once

// A VST3 bundle's Contents\Resources\moduleinfo.json: the module's classes as
// its maker describes them without loading it. The scan always asks the
// module itself (only it tells the buses); the description is kept beside
// its report, and where the two disagree the entry says so.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// Files larger than this are not read: real ones hold a few kilobytes.
const size_t kModuleInfoMaxBytes = 4 * 1024 * 1024;

// Reads the file leniently (comments and trailing commas, as the format's
// makers allow). False with why, when it cannot be read, is no such JSON or
// no JSON object.
bool ReadModuleInfo(const std::wstring& path, nlohmann::ordered_json* content, std::string* problem);

// Where the module's report (its "classes") contradicts the description's
// "Classes": a class only one of them lists, or one they name or version
// differently; one text each, in the report's order, then the description's
// (the first 20, and how many more).
// Class ids match in memory order, and in the order the description's makers
// write them on Windows (the first three fields of the GUID as numbers).
std::vector<std::string> ModuleInfoContradictions(const nlohmann::ordered_json& moduleInfo,
                                                  const nlohmann::ordered_json& report);
