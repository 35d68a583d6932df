#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scan/plugin_format.h"

// The machine type a DLL's PE header names.
enum class EMachine { X86, X64, Arm64, Unknown };

// What became of one request (or one file that was never sent).
enum class EStatus {
    Ok,       // report without error
    Error,    // report with an error: refused, not loadable
    Crashed,  // the server ended while the request was in flight
    Timeout,  // the server stayed silent past the timeout and was stopped
    Skipped,  // not sent to any server (not a DLL, no server for its machine)
};

// "x86", "x64", "arm64", "unknown"; "ok", "error", "crashed", "timeout", "skipped";
// "vst2", "clap", "vst3".
const char* MachineName(EMachine machine);
const char* StatusName(EStatus status);
const char* FormatName(EPluginFormat format);
bool MachineFromName(const std::string& name, EMachine* machine);
bool StatusFromName(const std::string& name, EStatus* status);
bool FormatFromName(const std::string& name, EPluginFormat* format);

// Eight upper-case hexadecimal digits, as ids and shell ids are written.
bool IsIdDigits(const std::string& text);

// What a minidump tells about a crash; texts empty where it does not. When the
// faulting address lies in no module (a call through a null or stale
// pointer), module and offset name the caller instead: the module that holds
// the return address at the crashed thread's stack pointer.
struct SCrash {
    unsigned exitCode = 9;
    std::string dump;           // full path of the dump file, "" when none
    std::string exceptionCode;  // eight upper-case hexadecimal digits, "C0000005"
    std::string address;        // the faulting address, upper-case hexadecimal digits, as wide as a pointer
    std::string module;         // file name of the module holding the faulting address (or the return address)
    std::string offset;         // eight upper-case hexadecimal digits into that module
    std::string via;            // kViaReturnAddress when module and offset name the caller, else ""
};

const char kViaReturnAddress[] = "return address";

// One database entry: one request line and what became of it. Texts are UTF-8.
struct SPluginEntry {
    std::string request;  // the exact request line sent: path, or path ">" id
    EPluginFormat format = EPluginFormat::Vst2;  // by the file's extension, as the server tells it
    std::string path;     // the file's full Windows path
    std::string bundle;   // the bundle folder the file lies in; empty for a file of its own
    std::string shellId;  // eight upper-case hexadecimal digits; empty unless a sub-plugin
    uint64_t fileSize = 0;
    std::string fileTime;  // last write, UTC, "2026-12-12T10:11:12.1234567Z"
    // The bundle's moduleinfo.json, watched as the file is; time empty when the bundle has none.
    uint64_t moduleInfoSize = 0;
    std::string moduleInfoTime;
    EMachine machine = EMachine::Unknown;
    EStatus status = EStatus::Skipped;
    std::string error;             // why, for every status but ok
    nlohmann::ordered_json report;  // ok and error: the server's report, members in its order; null otherwise
    nlohmann::ordered_json moduleInfo;  // the bundle's moduleinfo.json as an object; null when none or unreadable
    SCrash crash;                   // crashed only
    std::string scannedAt;          // UTC, as fileTime
    double seconds = 0;             // how long its request took
    // The scan's "warn:" lines, without level word and line feed; then where
    // moduleinfo.json cannot be read or contradicts the module.
    std::vector<std::string> warnings;
};

// The database's format version this program writes. Version 1 had VST 2.x
// entries only, without "format".
const int kDatabaseFormatVersion = 2;

// The entry as the database stores it, members in the database's order, and
// back; an entry of a version-1 database has no "format" and is VST 2.x.
nlohmann::ordered_json EntryToJson(const SPluginEntry& entry);
bool EntryFromJson(const nlohmann::ordered_json& json, SPluginEntry* entry, std::string* error,
                   int formatVersion = kDatabaseFormatVersion);
