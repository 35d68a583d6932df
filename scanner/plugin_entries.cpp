#include "scanner/plugin_entries.h"

#include "host/scan_client.h"
#include "scanner/module_info.h"
#include "scanner/server_answer.h"
#include "scanner/utc_time.h"

namespace {

// The bundle's moduleinfo.json beside the entry; why not, as a warning.
void AddModuleInfo(const SPluginFile& file, SPluginEntry* entry) {
    if (file.moduleInfo.empty()) {
        return;
    }
    entry->moduleInfoSize = file.moduleInfoStamp.size;
    entry->moduleInfoTime = file.moduleInfoStamp.time;
    std::string problem;
    if (!ReadModuleInfo(file.moduleInfo, &entry->moduleInfo, &problem)) {
        entry->warnings.push_back("moduleinfo.json " + problem);
    }
}

SPluginEntry FileEntry(const SPluginFile& file, EMachine machine, const std::string& shellId) {
    SPluginEntry entry;
    entry.request = RequestFor(file.path, shellId);
    entry.format = file.format;
    entry.path = WideToUtf8String(file.path);
    entry.bundle = WideToUtf8String(file.bundle);
    entry.shellId = shellId;
    entry.fileSize = file.size;
    entry.fileTime = file.fileTime;
    entry.machine = machine;
    entry.scannedAt = UtcNowText();
    AddModuleInfo(file, &entry);
    return entry;
}

// A report of another platform than the DLL's machine type comes from a
// server of the wrong kind: its facts are not the DLL's as a host loads it.
std::string PlatformMismatch(const SPluginEntry& entry) {
    const auto platform = entry.report.find("platform");
    const std::string reported = platform != entry.report.end() && platform->is_string() ? platform->get<std::string>()
                                                                                        : std::string();
    if (reported == MachineName(entry.machine)) {
        return std::string();
    }
    return "the report's platform \"" + reported + "\" is not the DLL's machine type " + MachineName(entry.machine);
}

// The server's warnings come first, then the scanner's own.
void TakeWarnings(const SServerAnswer& answer, SPluginEntry* entry) {
    entry->warnings.insert(entry->warnings.begin(), answer.warnings.begin(), answer.warnings.end());
}

void TakeAnswer(const SServerAnswer& answer, SPluginEntry* entry, std::vector<std::string>* shellIds) {
    TakeWarnings(answer, entry);
    if (!answer.hasReport) {
        entry->status = EStatus::Error;
        entry->error = !answer.errorText.empty() ? answer.errorText
                                                 : "the server's answer held no report: " + answer.problem;
        return;
    }
    entry->report = answer.report;
    const auto error = answer.report.find("error");
    const std::string reportError = error != answer.report.end() && error->is_string() ? error->get<std::string>()
                                                                                       : std::string();
    const std::string mismatch = PlatformMismatch(*entry);
    if (!mismatch.empty()) {
        entry->status = EStatus::Error;
        entry->error = reportError.empty() ? mismatch : mismatch + "; the server said: " + reportError;
        return;
    }
    if (!reportError.empty()) {
        entry->status = EStatus::Error;
        entry->error = reportError;
        return;
    }
    entry->status = EStatus::Ok;
    *shellIds = answer.shellIds;
    if (entry->moduleInfo.is_object()) {
        for (const std::string& contradiction : ModuleInfoContradictions(entry->moduleInfo, entry->report)) {
            entry->warnings.push_back(contradiction);
        }
    }
}

std::string CrashReason(const SCrash& crash) {
    std::string reason = "the server ended with exit code " + std::to_string(crash.exitCode);
    if (!crash.exceptionCode.empty()) {
        reason += ", exception " + crash.exceptionCode;
    }
    if (!crash.via.empty()) {
        // The faulting address lies in no module: name it, and who called it.
        reason += " at " + crash.address + ", called from " + crash.module + "+" + crash.offset;
    } else if (!crash.module.empty()) {
        reason += " in " + crash.module + "+" + crash.offset;
    } else if (!crash.address.empty()) {
        reason += " at " + crash.address;
    }
    return reason;
}

}  // namespace

std::string RequestFor(const std::wstring& path, const std::string& shellId) {
    return shellId.empty() ? WideToUtf8String(path) : WideToUtf8String(path) + ">" + shellId;
}

std::string NoServerReason(EMachine machine) {
    return std::string("no server for ") + MachineName(machine) + " DLLs";
}

SPluginEntry SkippedEntry(const SPluginFile& file, EMachine machine, const std::string& reason) {
    SPluginEntry entry = FileEntry(file, machine, std::string());
    entry.status = EStatus::Skipped;
    entry.error = reason;
    return entry;
}

SPluginEntry EntryForOutcome(const SPluginFile& file, EMachine machine, const std::string& shellId,
                             const SRequestOutcome& outcome, unsigned timeoutSeconds,
                             std::vector<std::string>* shellIds) {
    SPluginEntry entry = FileEntry(file, machine, shellId);
    entry.seconds = outcome.seconds;
    const SServerAnswer answer = ParseServerAnswer(outcome.output, file.format);
    switch (outcome.kind) {
        case SRequestOutcome::Answered:
            TakeAnswer(answer, &entry, shellIds);
            break;
        case SRequestOutcome::Crashed:
            TakeWarnings(answer, &entry);
            entry.status = EStatus::Crashed;
            entry.crash = outcome.crash;
            entry.error = CrashReason(outcome.crash) +
                          (outcome.dumpProblem.empty() ? std::string() : " (dump: " + outcome.dumpProblem + ")");
            break;
        case SRequestOutcome::Hung:
            TakeWarnings(answer, &entry);
            entry.status = EStatus::Timeout;
            entry.error = "no answer for " + std::to_string(timeoutSeconds) + " s; the server was stopped";
            break;
        case SRequestOutcome::NoServer:
            entry.status = EStatus::Error;
            entry.error = outcome.problem;
            break;
    }
    return entry;
}
