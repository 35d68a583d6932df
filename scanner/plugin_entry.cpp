#include "scanner/plugin_entry.h"

#include <cmath>
#include <cstring>

namespace {

using nlohmann::ordered_json;

const char* const kMachineNames[] = {"x86", "x64", "arm64", "unknown"};
const EMachine kMachines[] = {EMachine::X86, EMachine::X64, EMachine::Arm64, EMachine::Unknown};
const char* const kStatusNames[] = {"ok", "error", "crashed", "timeout", "skipped"};
const EStatus kStatuses[] = {EStatus::Ok, EStatus::Error, EStatus::Crashed, EStatus::Timeout, EStatus::Skipped};
const char* const kFormatNames[] = {"vst2", "clap", "vst3"};
const EPluginFormat kFormats[] = {EPluginFormat::Vst2, EPluginFormat::Clap, EPluginFormat::Vst3};

bool HasReport(EStatus status) {
    return status == EStatus::Ok || status == EStatus::Error;
}

// Durations are kept to the millisecond: finer digits are noise and would
// only lengthen the file.
double Milliseconds(double seconds) {
    return std::round(seconds * 1000.0) / 1000.0;
}

ordered_json CrashToJson(const SCrash& crash) {
    ordered_json json = ordered_json::object();
    json["exitCode"] = crash.exitCode;
    json["dump"] = crash.dump;
    json["exceptionCode"] = crash.exceptionCode;
    json["address"] = crash.address;
    json["module"] = crash.module;
    json["offset"] = crash.offset;
    json["via"] = crash.via;
    return json;
}

// Reads the members of one JSON object, each with its expected type, and
// keeps the first thing that is wrong.
class CMemberReader {
public:
    CMemberReader(const ordered_json& object, std::string* error) : m_object(object), m_error(error) {}

    bool Has(const char* key) const { return m_object.contains(key); }

    bool String(const char* key, std::string* out) {
        const ordered_json* value = Find(key);
        if (!value) {
            return false;
        }
        if (!value->is_string()) {
            return Wrong(key, "a string");
        }
        *out = value->get<std::string>();
        return true;
    }

    // A member that databases of older versions do not have: empty when absent.
    bool OptionalString(const char* key, std::string* out) {
        if (!Has(key)) {
            out->clear();
            return true;
        }
        return String(key, out);
    }

    bool Unsigned(const char* key, uint64_t* out) {
        const ordered_json* value = Find(key);
        if (!value) {
            return false;
        }
        if (!value->is_number_unsigned()) {
            return Wrong(key, "a whole number, not negative");
        }
        *out = value->get<uint64_t>();
        return true;
    }

    bool Number(const char* key, double* out) {
        const ordered_json* value = Find(key);
        if (!value) {
            return false;
        }
        if (!value->is_number() || value->get<double>() < 0) {
            return Wrong(key, "a number, not negative");
        }
        *out = value->get<double>();
        return true;
    }

    bool Object(const char* key, const ordered_json** out) {
        const ordered_json* value = Find(key);
        if (!value) {
            return false;
        }
        if (!value->is_object()) {
            return Wrong(key, "an object");
        }
        *out = value;
        return true;
    }

    bool Strings(const char* key, std::vector<std::string>* out) {
        const ordered_json* value = Find(key);
        if (!value) {
            return false;
        }
        if (!value->is_array()) {
            return Wrong(key, "an array of strings");
        }
        out->clear();
        for (const ordered_json& item : *value) {
            if (!item.is_string()) {
                return Wrong(key, "an array of strings");
            }
            out->push_back(item.get<std::string>());
        }
        return true;
    }

    bool Wrong(const char* key, const std::string& expected) {
        *m_error = std::string("\"") + key + "\" must be " + expected;
        return false;
    }

private:
    const ordered_json* Find(const char* key) {
        const auto found = m_object.find(key);
        if (found == m_object.end()) {
            *m_error = std::string("\"") + key + "\" is missing";
            return nullptr;
        }
        return &*found;
    }

    const ordered_json& m_object;
    std::string* m_error;
};

bool CrashFromJson(const ordered_json& json, SCrash* crash, std::string* error) {
    CMemberReader read(json, error);
    uint64_t exitCode = 0;
    if (!read.Unsigned("exitCode", &exitCode)) {
        return false;
    }
    if (exitCode > 0xFFFFFFFFu) {
        return read.Wrong("exitCode", "a 32-bit exit code");
    }
    crash->exitCode = static_cast<unsigned>(exitCode);
    return read.String("dump", &crash->dump) && read.String("exceptionCode", &crash->exceptionCode) &&
           read.String("module", &crash->module) && read.String("offset", &crash->offset) &&
           read.OptionalString("address", &crash->address) && read.OptionalString("via", &crash->via);
}

// Version 1 entries have no format: they are VST 2.x.
bool FormatFromJson(CMemberReader& read, int formatVersion, EPluginFormat* format) {
    if (formatVersion == 1 && !read.Has("format")) {
        *format = EPluginFormat::Vst2;
        return true;
    }
    std::string name;
    if (!read.String("format", &name)) {
        return false;
    }
    return FormatFromName(name, format) || read.Wrong("format", "\"vst2\", \"clap\" or \"vst3\"");
}

// Size and time of moduleinfo.json come together or not at all.
bool ModuleInfoFileFromJson(CMemberReader& read, SPluginEntry* entry) {
    if (!read.Has("moduleInfoSize") && !read.Has("moduleInfoTime")) {
        return true;
    }
    if (!read.Unsigned("moduleInfoSize", &entry->moduleInfoSize) ||
        !read.String("moduleInfoTime", &entry->moduleInfoTime)) {
        return false;
    }
    return !entry->moduleInfoTime.empty() || read.Wrong("moduleInfoTime", "a time, not empty");
}

bool NamedFromJson(CMemberReader& read, EMachine* machine, EStatus* status) {
    std::string machineName;
    std::string statusName;
    if (!read.String("machine", &machineName) || !read.String("status", &statusName)) {
        return false;
    }
    if (!MachineFromName(machineName, machine)) {
        return read.Wrong("machine", "\"x86\", \"x64\", \"arm64\" or \"unknown\"");
    }
    if (!StatusFromName(statusName, status)) {
        return read.Wrong("status", "\"ok\", \"error\", \"crashed\", \"timeout\" or \"skipped\"");
    }
    return true;
}

}  // namespace

bool IsIdDigits(const std::string& text) {
    if (text.size() != 8) {
        return false;
    }
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

const char* MachineName(EMachine machine) {
    for (size_t i = 0; i < sizeof(kMachines) / sizeof(kMachines[0]); ++i) {
        if (kMachines[i] == machine) {
            return kMachineNames[i];
        }
    }
    return "unknown";
}

const char* StatusName(EStatus status) {
    for (size_t i = 0; i < sizeof(kStatuses) / sizeof(kStatuses[0]); ++i) {
        if (kStatuses[i] == status) {
            return kStatusNames[i];
        }
    }
    return "skipped";
}

const char* FormatName(EPluginFormat format) {
    for (size_t i = 0; i < sizeof(kFormats) / sizeof(kFormats[0]); ++i) {
        if (kFormats[i] == format) {
            return kFormatNames[i];
        }
    }
    return "vst2";
}

bool FormatFromName(const std::string& name, EPluginFormat* format) {
    for (size_t i = 0; i < sizeof(kFormats) / sizeof(kFormats[0]); ++i) {
        if (name == kFormatNames[i]) {
            *format = kFormats[i];
            return true;
        }
    }
    return false;
}

bool MachineFromName(const std::string& name, EMachine* machine) {
    for (size_t i = 0; i < sizeof(kMachines) / sizeof(kMachines[0]); ++i) {
        if (name == kMachineNames[i]) {
            *machine = kMachines[i];
            return true;
        }
    }
    return false;
}

bool StatusFromName(const std::string& name, EStatus* status) {
    for (size_t i = 0; i < sizeof(kStatuses) / sizeof(kStatuses[0]); ++i) {
        if (name == kStatusNames[i]) {
            *status = kStatuses[i];
            return true;
        }
    }
    return false;
}

ordered_json EntryToJson(const SPluginEntry& entry) {
    ordered_json json = ordered_json::object();
    json["request"] = entry.request;
    json["format"] = FormatName(entry.format);
    json["path"] = entry.path;
    if (!entry.bundle.empty()) {
        json["bundle"] = entry.bundle;
    }
    if (!entry.shellId.empty()) {
        json["shellId"] = entry.shellId;
    }
    json["fileSize"] = entry.fileSize;
    json["fileTime"] = entry.fileTime;
    if (!entry.moduleInfoTime.empty()) {
        json["moduleInfoSize"] = entry.moduleInfoSize;
        json["moduleInfoTime"] = entry.moduleInfoTime;
    }
    json["machine"] = MachineName(entry.machine);
    json["status"] = StatusName(entry.status);
    if (entry.status != EStatus::Ok) {
        json["error"] = entry.error;
    }
    if (HasReport(entry.status)) {
        json["report"] = entry.report.is_object() ? entry.report : ordered_json::object();
    }
    if (entry.moduleInfo.is_object()) {
        json["moduleInfo"] = entry.moduleInfo;
    }
    if (entry.status == EStatus::Crashed) {
        json["crash"] = CrashToJson(entry.crash);
    }
    json["scannedAt"] = entry.scannedAt;
    json["seconds"] = Milliseconds(entry.seconds);
    json["warnings"] = entry.warnings;
    return json;
}

bool EntryFromJson(const ordered_json& json, SPluginEntry* entry, std::string* error, int formatVersion) {
    if (!json.is_object()) {
        *error = "an entry must be an object";
        return false;
    }
    SPluginEntry parsed;
    CMemberReader read(json, error);
    if (!read.String("request", &parsed.request) || !FormatFromJson(read, formatVersion, &parsed.format) ||
        !read.String("path", &parsed.path)) {
        return false;
    }
    if (read.Has("bundle") && !read.String("bundle", &parsed.bundle)) {
        return false;
    }
    if (read.Has("shellId") &&
        (!read.String("shellId", &parsed.shellId) || !IsIdDigits(parsed.shellId))) {
        return read.Wrong("shellId", "eight upper-case hexadecimal digits");
    }
    if (!read.Unsigned("fileSize", &parsed.fileSize) || !read.String("fileTime", &parsed.fileTime) ||
        !ModuleInfoFileFromJson(read, &parsed) || !NamedFromJson(read, &parsed.machine, &parsed.status)) {
        return false;
    }
    if (parsed.status != EStatus::Ok && !read.String("error", &parsed.error)) {
        return false;
    }
    if (HasReport(parsed.status)) {
        const ordered_json* report = nullptr;
        if (!read.Object("report", &report)) {
            return false;
        }
        parsed.report = *report;
    }
    if (read.Has("moduleInfo")) {
        const ordered_json* moduleInfo = nullptr;
        if (!read.Object("moduleInfo", &moduleInfo)) {
            return false;
        }
        parsed.moduleInfo = *moduleInfo;
    }
    if (parsed.status == EStatus::Crashed) {
        const ordered_json* crash = nullptr;
        if (!read.Object("crash", &crash)) {
            return false;
        }
        std::string crashError;
        if (!CrashFromJson(*crash, &parsed.crash, &crashError)) {
            *error = "\"crash\": " + crashError;
            return false;
        }
    }
    if (!read.String("scannedAt", &parsed.scannedAt) || !read.Number("seconds", &parsed.seconds) ||
        !read.Strings("warnings", &parsed.warnings)) {
        return false;
    }
    *entry = std::move(parsed);
    return true;
}
