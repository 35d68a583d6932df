#include "scanner/plugin_database.h"

#include <istream>
#include <set>

#include "host/scan_client.h"
#include "scanner/entry_order.h"
#include "scanner/file_streams.h"
#include "scanner/system_error.h"

namespace {

using nlohmann::ordered_json;
using EntryMap = std::map<std::string, SPluginEntry>;

// Version 1 databases (VST 2.x entries without "format") load, and are saved
// as the current version.
const int kOldestFormatVersion = 1;

// Texts that are not valid UTF-8 are written with U+FFFD rather than refused:
// a database is never lost over one odd name.
std::string Dump(const ordered_json& json, int indent) {
    return json.dump(indent, ' ', false, ordered_json::error_handler_t::replace);
}

std::string Name(const std::wstring& file) {
    return WideToUtf8String(file);
}

enum class EOpen { Opened, Missing, Failed };

EOpen OpenForReading(const std::wstring& file, HANDLE* handle, std::string* error) {
    // Sharing writes lets a host read while a scan appends to the journal.
    *handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (*handle != INVALID_HANDLE_VALUE) {
        return EOpen::Opened;
    }
    const DWORD failure = GetLastError();
    if (failure == ERROR_FILE_NOT_FOUND) {
        return EOpen::Missing;
    }
    *error = Name(file) + ": cannot be opened: " + SystemErrorText(failure);
    return EOpen::Failed;
}

// One entry's pretty text, indented to sit in the "plugins" array: the same
// bytes as dumping the whole document, without holding it all in memory.
std::string EntryText(const SPluginEntry& entry) {
    const std::string text = Dump(EntryToJson(entry), 2);
    std::string indented = "    ";
    indented.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        indented += c;
        if (c == '\n') {
            indented += "    ";
        }
    }
    return indented;
}

bool WriteDatabase(CFileOutput* output, const std::vector<const SPluginEntry*>& ordered) {
    if (!output->Write("{\n  \"formatVersion\": " + std::to_string(kDatabaseFormatVersion) + ",\n  \"plugins\": [")) {
        return false;
    }
    for (size_t i = 0; i < ordered.size(); ++i) {
        if (!output->Write((i == 0 ? "\n" : ",\n") + EntryText(*ordered[i]))) {
            return false;
        }
    }
    return output->Write(ordered.empty() ? "]\n}\n" : "\n  ]\n}\n") && output->Flush();
}

// Parses the database, turning each entry into an SPluginEntry as soon as it
// is read, so that the parsed document never holds more than one entry. The
// entries are read by the file's format version; those that come before it
// (written by hand in another order) wait for it.
class CDatabaseParser {
public:
    explicit CDatabaseParser(EntryMap* entries) : m_entries(entries) {}

    bool Parse(std::istream& input, std::string* error) {
        ordered_json root;
        try {
            root = ordered_json::parse(
                input, [this](int depth, ordered_json::parse_event_t event, ordered_json& parsed) {
                    return Visit(depth, event, parsed);
                });
        } catch (const ordered_json::exception& failure) {
            *error = failure.what();
            return false;
        }
        if (!CheckRoot(root, error)) {
            return false;
        }
        for (const ordered_json& entry : m_waiting) {
            TakeEntry(entry);
        }
        if (!m_entryError.empty()) {
            *error = m_entryError;
            return false;
        }
        return true;
    }

private:
    bool Visit(int depth, ordered_json::parse_event_t event, ordered_json& parsed) {
        if (depth == 1 && event == ordered_json::parse_event_t::key) {
            m_pluginsNext = parsed == "plugins";
            m_versionNext = parsed == "formatVersion";
            m_inPlugins = false;
        }
        if (depth == 1 && event == ordered_json::parse_event_t::value && m_versionNext &&
            parsed.is_number_integer()) {
            m_version = parsed.get<int64_t>();
        }
        if (depth == 1 && event == ordered_json::parse_event_t::array_start) {
            m_inPlugins = m_pluginsNext;
        }
        if (depth == 2 && m_inPlugins && event == ordered_json::parse_event_t::object_end) {
            if (m_version == 0) {
                m_waiting.push_back(std::move(parsed));
            } else if (IsKnownVersion(m_version)) {
                TakeEntry(parsed);
            }
            return false;  // not kept in the document
        }
        return true;
    }

    static bool IsKnownVersion(int64_t version) {
        return version >= kOldestFormatVersion && version <= kDatabaseFormatVersion;
    }

    void TakeEntry(const ordered_json& json) {
        ++m_count;
        SPluginEntry entry;
        std::string entryError;
        if (!EntryFromJson(json, &entry, &entryError, static_cast<int>(m_version))) {
            if (m_entryError.empty()) {
                m_entryError = "entry " + std::to_string(m_count) + " of \"plugins\": " + entryError;
            }
            return;
        }
        std::string request = entry.request;
        (*m_entries)[std::move(request)] = std::move(entry);
    }

    bool CheckRoot(const ordered_json& root, std::string* error) const {
        if (!root.is_object()) {
            *error = "the database must be a JSON object";
            return false;
        }
        const auto version = root.find("formatVersion");
        if (version == root.end() || !version->is_number_integer()) {
            *error = "\"formatVersion\" is missing";
            return false;
        }
        if (!IsKnownVersion(m_version)) {
            *error = "\"formatVersion\" is " + Dump(*version, -1) + ", this program reads versions " +
                     std::to_string(kOldestFormatVersion) + " to " + std::to_string(kDatabaseFormatVersion);
            return false;
        }
        const auto plugins = root.find("plugins");
        if (plugins == root.end() || !plugins->is_array() || !plugins->empty()) {
            *error = "\"plugins\" must be an array of entries";
            return false;
        }
        if (!m_entryError.empty()) {
            *error = m_entryError;
            return false;
        }
        return true;
    }

    EntryMap* m_entries;
    bool m_pluginsNext = false;  // the value being read is the root's "plugins"
    bool m_versionNext = false;  // the value being read is the root's "formatVersion"
    bool m_inPlugins = false;    // inside the "plugins" array
    int64_t m_version = 0;       // the file's format version; 0 until read
    std::vector<ordered_json> m_waiting;  // entries read before the version
    size_t m_count = 0;
    std::string m_entryError;
};

// Moves the file position back to just behind the last line feed: the bytes
// after it are a line that a kill cut short, and appending behind them would
// glue the next entry to them.
bool DropTornLine(HANDLE journal) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(journal, &size)) {
        return false;
    }
    LONGLONG end = size.QuadPart;
    char chunk[4096];
    while (end > 0) {
        const LONGLONG start = end > static_cast<LONGLONG>(sizeof(chunk)) ? end - sizeof(chunk) : 0;
        LARGE_INTEGER position;
        position.QuadPart = start;
        DWORD read = 0;
        if (!SetFilePointerEx(journal, position, nullptr, FILE_BEGIN) ||
            !ReadFile(journal, chunk, static_cast<DWORD>(end - start), &read, nullptr) || read != end - start) {
            return false;
        }
        DWORD at = read;
        while (at > 0 && chunk[at - 1] != '\n') {
            --at;
        }
        if (at > 0) {
            end = start + at;
            break;
        }
        end = start;
    }
    LARGE_INTEGER keep;
    keep.QuadPart = end;
    return SetFilePointerEx(journal, keep, nullptr, FILE_BEGIN) && (end == size.QuadPart || SetEndOfFile(journal));
}

}  // namespace

CPluginDatabase::CPluginDatabase(const std::wstring& file) : m_file(file) {}

CPluginDatabase::~CPluginDatabase() {
    CloseJournal();
}

bool CPluginDatabase::Load(std::string* error) {
    std::lock_guard<std::mutex> journalLock(m_journalMutex);
    std::lock_guard<std::mutex> lock(m_mutex);
    CloseJournal();
    m_loadFailed = true;
    EntryMap entries;
    if (!LoadFile(&entries, error) || !MergeJournal(&entries, error)) {
        return false;
    }
    m_entries.swap(entries);
    m_loadFailed = false;
    return true;
}

bool CPluginDatabase::LoadFile(EntryMap* entries, std::string* error) const {
    HANDLE file = INVALID_HANDLE_VALUE;
    const EOpen opened = OpenForReading(m_file, &file, error);
    if (opened != EOpen::Opened) {
        return opened == EOpen::Missing;
    }
    CFileInput buffer(file);
    std::istream input(&buffer);
    std::string parseError;
    const bool parsed = CDatabaseParser(entries).Parse(input, &parseError);
    const DWORD failure = buffer.Failure();
    CloseHandle(file);
    if (failure) {
        *error = Name(m_file) + ": cannot be read: " + SystemErrorText(failure);
        return false;
    }
    if (!parsed) {
        *error = Name(m_file) + ": not a readable plug-in database (left as it is): " + parseError;
        return false;
    }
    return true;
}

bool CPluginDatabase::MergeJournal(EntryMap* entries, std::string* error) const {
    HANDLE file = INVALID_HANDLE_VALUE;
    const EOpen opened = OpenForReading(JournalFile(), &file, error);
    if (opened != EOpen::Opened) {
        return opened == EOpen::Missing;
    }
    CFileInput buffer(file);
    std::istream input(&buffer);
    std::string line;
    size_t lineNumber = 0;
    bool merged = true;
    // A last line without its line feed (getline then meets the end) is the
    // one a kill cut short. The journal has no version of its own: a line
    // without "format" was written by a version-1 program, and is VST 2.x.
    while (merged && std::getline(input, line) && !input.eof()) {
        ++lineNumber;
        if (line.empty()) {
            continue;
        }
        SPluginEntry entry;
        std::string entryError;
        const ordered_json json = ordered_json::parse(line, nullptr, false);
        if (json.is_discarded()) {
            entryError = "not a JSON entry";
        } else if (EntryFromJson(json, &entry, &entryError, kOldestFormatVersion)) {
            std::string request = entry.request;
            (*entries)[std::move(request)] = std::move(entry);
            continue;
        }
        *error = Name(JournalFile()) + ": line " + std::to_string(lineNumber) + " (left as it is): " + entryError;
        merged = false;
    }
    const DWORD failure = buffer.Failure();
    CloseHandle(file);
    if (merged && failure) {
        *error = Name(JournalFile()) + ": cannot be read: " + SystemErrorText(failure);
        return false;
    }
    return merged;
}

bool CPluginDatabase::Record(const SPluginEntry& entry, std::string* error) {
    return Append(entry, error) && FlushJournal(error);
}

bool CPluginDatabase::Append(const SPluginEntry& entry, std::string* error) {
    const std::string line = Dump(EntryToJson(entry), -1) + "\n";
    std::lock_guard<std::mutex> journalLock(m_journalMutex);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries[entry.request] = entry;
        if (m_loadFailed) {
            *error = Name(JournalFile()) + ": not written, since it could not be loaded";
            return false;
        }
    }
    if (!OpenJournal(error)) {
        return false;
    }
    if (!WriteWhole(m_journal, line)) {
        *error = Name(JournalFile()) + ": cannot be written: " + SystemErrorText(GetLastError());
        return false;
    }
    return true;
}

bool CPluginDatabase::FlushJournal(std::string* error) {
    std::lock_guard<std::mutex> journalLock(m_journalMutex);
    if (!m_flushEachRecord || m_journal == INVALID_HANDLE_VALUE) {
        return true;
    }
    if (!FlushFileBuffers(m_journal)) {
        *error = Name(JournalFile()) + ": cannot be written: " + SystemErrorText(GetLastError());
        return false;
    }
    return true;
}

void CPluginDatabase::SetFlushEachRecord(bool flush) {
    std::lock_guard<std::mutex> journalLock(m_journalMutex);
    m_flushEachRecord = flush;
}

bool CPluginDatabase::OpenJournal(std::string* error) {
    if (m_journal != INVALID_HANDLE_VALUE) {
        return true;
    }
    const std::wstring journal = JournalFile();
    m_journal = CreateFileW(journal.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_journal == INVALID_HANDLE_VALUE) {
        *error = Name(journal) + ": cannot be opened for writing: " + SystemErrorText(GetLastError());
        return false;
    }
    if (!DropTornLine(m_journal)) {
        *error = Name(journal) + ": cannot be prepared for writing: " + SystemErrorText(GetLastError());
        CloseJournal();
        return false;
    }
    return true;
}

void CPluginDatabase::CloseJournal() {
    if (m_journal != INVALID_HANDLE_VALUE) {
        CloseHandle(m_journal);
        m_journal = INVALID_HANDLE_VALUE;
    }
}

bool CPluginDatabase::Save(std::string* error) {
    std::lock_guard<std::mutex> journalLock(m_journalMutex);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_loadFailed) {
        *error = Name(m_file) + ": not saved, since it could not be loaded";
        return false;
    }
    const std::wstring temporary = m_file + L".tmp";
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = Name(temporary) + ": cannot be created: " + SystemErrorText(GetLastError());
        return false;
    }
    CFileOutput output(file);
    const bool written = WriteDatabase(&output, OrderedLocked());
    CloseHandle(file);
    if (!written) {
        *error = Name(temporary) + ": cannot be written: " + SystemErrorText(output.Failure());
        DeleteFileW(temporary.c_str());
        return false;
    }
    if (!MoveFileExW(temporary.c_str(), m_file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        *error = Name(m_file) + ": cannot be replaced: " + SystemErrorText(GetLastError());
        DeleteFileW(temporary.c_str());
        return false;
    }
    // Everything the journal holds is in the file now. Should the journal
    // outlive this (a kill right here), merging it again changes nothing.
    CloseJournal();
    DeleteFileW(JournalFile().c_str());
    return true;
}

const SPluginEntry* CPluginDatabase::Find(const std::string& request) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_entries.find(request);
    return found == m_entries.end() ? nullptr : &found->second;
}

void CPluginDatabase::RemoveIf(const std::function<bool(const SPluginEntry&)>& shouldRemove) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto at = m_entries.begin(); at != m_entries.end();) {
        at = shouldRemove(at->second) ? m_entries.erase(at) : std::next(at);
    }
}

void CPluginDatabase::RemoveUnlistedSubPlugins(const std::string& path, const std::vector<std::string>& listed) {
    const std::set<std::string> kept(listed.begin(), listed.end());
    // A sub-plugin's request is its path, ">" and its id: they lie together in the map.
    const std::string prefix = path + ">";
    std::lock_guard<std::mutex> lock(m_mutex);
    auto at = m_entries.lower_bound(prefix);
    while (at != m_entries.end() && at->first.compare(0, prefix.size(), prefix) == 0) {
        const SPluginEntry& entry = at->second;
        const bool unlisted = !entry.shellId.empty() && entry.path == path && !kept.count(entry.shellId);
        at = unlisted ? m_entries.erase(at) : std::next(at);
    }
}

std::vector<const SPluginEntry*> CPluginDatabase::Ordered() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return OrderedLocked();
}

void CPluginDatabase::ForEach(const std::function<void(const SPluginEntry&)>& visit) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& entry : m_entries) {
        visit(entry.second);
    }
}

std::vector<const SPluginEntry*> CPluginDatabase::OrderedLocked() const {
    return OrderEntries(m_entries);
}

size_t CPluginDatabase::Count() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.size();
}
