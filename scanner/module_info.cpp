#include "scanner/module_info.h"

#include <windows.h>

#include <cctype>
#include <unordered_map>

#include "scanner/relaxed_json.h"
#include "scanner/system_error.h"

namespace {

using nlohmann::ordered_json;

// An entry's warnings stay readable however wrong a description is.
const size_t kMostContradictions = 20;

// What the description says of one class.
struct SDescribedClass {
    std::string id;  // as written
    const ordered_json* json;
    bool matched = false;
};

bool ReadSmallFile(const std::wstring& path, std::string* bytes, std::string* problem) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *problem = "cannot be opened: " + SystemErrorText(GetLastError());
        return false;
    }
    LARGE_INTEGER size;
    bool read = GetFileSizeEx(file, &size) != 0;
    if (read && static_cast<uint64_t>(size.QuadPart) > kModuleInfoMaxBytes) {
        *problem = "is larger than " + std::to_string(kModuleInfoMaxBytes / (1024 * 1024)) + " MiB";
        CloseHandle(file);
        return false;
    }
    if (read) {
        bytes->resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        read = bytes->empty() ||
               (ReadFile(file, &(*bytes)[0], static_cast<DWORD>(bytes->size()), &got, nullptr) && got == bytes->size());
    }
    if (!read) {
        *problem = "cannot be read: " + SystemErrorText(GetLastError());
    }
    CloseHandle(file);
    return read;
}

std::string Text(const ordered_json& object, const char* key) {
    const auto value = object.find(key);
    return value != object.end() && value->is_string() ? value->get<std::string>() : std::string();
}

bool HasText(const ordered_json& object, const char* key) {
    const auto value = object.find(key);
    return value != object.end() && value->is_string();
}

std::string Upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// 32 hex digits with the bytes of the GUID's first three fields reversed:
// memory order to the fields as numbers, and back.
std::string SwapGuidFields(const std::string& id) {
    if (id.size() != 32) {
        return id;
    }
    static const int kByteOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    std::string swapped;
    for (int byte : kByteOrder) {
        swapped += id.substr(byte * 2, 2);
    }
    return swapped;
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// The differences of one class both list.
void CompareClass(const ordered_json& described, const ordered_json& reported, std::vector<std::string>* found) {
    const std::string id = Text(reported, "id");
    const struct {
        const char* describedKey;
        const char* reportedKey;
        const char* what;
    } members[] = {{"Name", "name", "names"}, {"Version", "version", "gives the version of"}};
    for (const auto& member : members) {
        if (HasText(described, member.describedKey) &&
            Text(described, member.describedKey) != Text(reported, member.reportedKey)) {
            found->push_back(std::string("moduleinfo.json ") + member.what + " the class " + id + " " +
                             Quoted(Text(described, member.describedKey)) + ", the module " +
                             Quoted(Text(reported, member.reportedKey)));
        }
    }
}

std::vector<SDescribedClass> DescribedClasses(const ordered_json& list, std::vector<std::string>* found) {
    std::vector<SDescribedClass> classes;
    for (size_t i = 0; i < list.size(); ++i) {
        const ordered_json& item = list[i];
        if (!item.is_object() || !HasText(item, "CID")) {
            found->push_back("moduleinfo.json's class " + std::to_string(i + 1) + " has no \"CID\" text");
            continue;
        }
        classes.push_back({Text(item, "CID"), &item});
    }
    return classes;
}

}  // namespace

bool ReadModuleInfo(const std::wstring& path, ordered_json* content, std::string* problem) {
    std::string bytes;
    if (!ReadSmallFile(path, &bytes, problem)) {
        return false;
    }
    ordered_json parsed;
    std::string error;
    if (!ParseRelaxedJson(bytes, &parsed, &error)) {
        *problem = "is not valid JSON: " + error;
        return false;
    }
    if (!parsed.is_object()) {
        *problem = "is no JSON object";
        return false;
    }
    *content = std::move(parsed);
    return true;
}

std::vector<std::string> ModuleInfoContradictions(const ordered_json& moduleInfo, const ordered_json& report) {
    std::vector<std::string> found;
    const auto list = moduleInfo.find("Classes");
    if (list == moduleInfo.end() || !list->is_array()) {
        found.push_back("moduleinfo.json has no \"Classes\" list");
        return found;
    }
    std::vector<SDescribedClass> described = DescribedClasses(*list, &found);
    const auto classes = report.find("classes");
    if (classes == report.end() || !classes->is_array()) {
        return found;
    }
    // Each described class under both orders of its id, in the description's
    // order; `first` passes over those matched already, so that even a
    // thousand classes of one id are matched in linear time.
    struct SCandidates {
        std::vector<SDescribedClass*> classes;
        size_t first = 0;
    };
    std::unordered_map<std::string, SCandidates> byId;
    for (SDescribedClass& candidate : described) {
        const std::string id = Upper(candidate.id);
        byId[id].classes.push_back(&candidate);
        if (SwapGuidFields(id) != id) {
            byId[SwapGuidFields(id)].classes.push_back(&candidate);
        }
    }
    for (const ordered_json& reported : *classes) {
        const std::string id = Text(reported, "id");
        SCandidates& candidates = byId[id];
        while (candidates.first < candidates.classes.size() && candidates.classes[candidates.first]->matched) {
            ++candidates.first;
        }
        SDescribedClass* match =
            candidates.first < candidates.classes.size() ? candidates.classes[candidates.first] : nullptr;
        if (!match) {
            found.push_back("the module offers the class " + id + " " + Quoted(Text(reported, "name")) +
                            ", which moduleinfo.json does not list");
            continue;
        }
        match->matched = true;
        CompareClass(*match->json, reported, &found);
    }
    for (const SDescribedClass& unmatched : described) {
        if (!unmatched.matched) {
            found.push_back("moduleinfo.json lists the class " + unmatched.id + " " +
                            Quoted(Text(*unmatched.json, "Name")) + ", which the module does not offer");
        }
    }
    if (found.size() > kMostContradictions) {
        const size_t more = found.size() - kMostContradictions;
        found.resize(kMostContradictions);
        found.push_back("moduleinfo.json: " + std::to_string(more) + " more contradictions left out");
    }
    return found;
}
