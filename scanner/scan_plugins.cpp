#include "scanner/scan_plugins.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "host/scan_client.h"
#include "scanner/entry_recorder.h"
#include "scanner/pe_machine.h"
#include "scanner/plugin_entries.h"
#include "scanner/plugin_walk.h"
#include "scanner/scan_plan.h"

namespace {

bool FileExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Servers join it, so that they end with the scanner even when it is killed.
HANDLE CreateKillGroup() {
    HANDLE group = CreateJobObjectW(nullptr, nullptr);
    if (group) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(group, JobObjectExtendedLimitInformation, &limits, sizeof(limits));
    }
    return group;
}

// What the recorder calls for each recorded entry: the host's entry callback,
// then its plug-in callback for each plug-in of the entry.
std::function<void(const SPluginEntry&)> EntryFinishedCallback(const SScanCallbacks& callbacks) {
    if (!callbacks.pluginFound) {
        return callbacks.entryFinished;
    }
    return [&callbacks](const SPluginEntry& entry) {
        if (callbacks.entryFinished) {
            callbacks.entryFinished(entry);
        }
        for (const SPluginView& plugin : PluginsOfEntry(entry)) {
            callbacks.pluginFound(plugin);
        }
    };
}

unsigned WorkerCount(unsigned jobs, size_t work) {
    if (jobs == 0) {
        jobs = std::max(1u, std::thread::hardware_concurrency());
    }
    return static_cast<unsigned>(std::min<size_t>(jobs, work));
}

// The shared state of one scan: the work queue, the database and the callbacks.
class CScan {
public:
    CScan(const SScanOptions& options, CPluginDatabase& database, const SScanCallbacks& callbacks,
          const std::map<EMachine, std::wstring>& servers, SScanPlan& plan)
        : m_options(options),
          m_callbacks(callbacks),
          m_servers(servers),
          m_plan(plan),
          m_started(std::chrono::steady_clock::now()),
          m_killGroup(CreateKillGroup()),
          m_recorder(database, m_mutex, EntryFinishedCallback(callbacks)) {}

    ~CScan() {
        if (m_killGroup) {
            CloseHandle(m_killGroup);
        }
    }

    // The calling thread records the entries while the workers scan.
    void Run(unsigned workers) {
        m_working = workers;
        std::vector<std::thread> threads;
        for (unsigned i = 0; i < workers; ++i) {
            threads.emplace_back(&CScan::Work, this);
        }
        if (workers == 0) {
            m_recorder.Close();
        }
        const std::string failure = m_recorder.Run();
        for (std::thread& thread : threads) {
            thread.join();
        }
        if (!failure.empty()) {
            Stop(failure);
        }
    }

    const std::string& Failure() const { return m_failure; }
    unsigned ServersStarted() const { return m_serversStarted; }

private:
    typedef std::map<EMachine, std::unique_ptr<CServerSession>> TSessions;

    // One worker: its own servers, one per machine type, kept for every file it takes.
    void Work() {
        TSessions sessions;
        for (size_t next = m_next++; next < m_plan.work.size() && !m_stopped; next = m_next++) {
            ScanItem(m_plan.work[next], sessions);
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_done;
            ReportProgress();
        }
        for (const auto& session : sessions) {
            m_serversStarted += session.second->Starts();
        }
        if (--m_working == 0) {
            m_recorder.Close();
        }
    }

    CServerSession& SessionFor(EMachine machine, TSessions& sessions) {
        std::unique_ptr<CServerSession>& session = sessions[machine];
        if (!session) {
            SServerSetup setup;
            setup.serverPath = m_servers.at(machine);
            setup.placementWindow = m_options.placementWindow;
            setup.dumpFolder = m_options.dumpFolder;
            setup.silenceMilliseconds = m_options.timeoutSeconds * 1000;
            setup.killGroup = m_killGroup;
            setup.channelLine = m_callbacks.channelLine ? [this](const std::string& request, const std::string& line) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_callbacks.channelLine(request, line);
            } : std::function<void(const std::string&, const std::string&)>();
            session.reset(new CServerSession(setup));
        }
        return *session;
    }

    void ScanItem(const SWorkItem& item, TSessions& sessions) {
        EMachine machine = item.machine;
        if (item.wholeFile) {
            const SPeFile pe = ReadPeFile(item.file.path);
            machine = pe.machine;
            if (!item.file.skipReason.empty()) {
                Record(SkippedEntry(item.file, machine, item.file.skipReason));
                return;
            }
            if (!pe.isDll) {
                Record(SkippedEntry(item.file, machine, pe.problem));
                return;
            }
            if (!m_servers.count(machine)) {
                Record(SkippedEntry(item.file, machine, NoServerReason(machine)));
                return;
            }
        } else if (!m_servers.count(machine)) {
            return;  // sub-plugins left from a run that had this server: kept until it is back
        }
        CServerSession& session = SessionFor(machine, sessions);
        std::vector<std::string> shellIds = item.shellIds;
        if (item.wholeFile && !ScanRequest(item.file, machine, std::string(), session, &shellIds)) {
            return;
        }
        for (const std::string& id : shellIds) {
            std::vector<std::string> none;
            if (m_stopped || !ScanRequest(item.file, machine, id, session, &none)) {
                return;
            }
        }
        if (item.wholeFile) {
            ForgetUnlistedSubPlugins(item.file, shellIds);
        }
    }

    // False when the scan has to stop.
    bool ScanRequest(const SPluginFile& file, EMachine machine, const std::string& shellId, CServerSession& session,
                     std::vector<std::string>* shellIds) {
        const std::string request = RequestFor(file.path, shellId);
        SetInFlight(request, true);
        const SRequestOutcome outcome = session.Scan(request);
        SetInFlight(request, false);
        if (outcome.kind == SRequestOutcome::NoServer) {
            Stop("cannot start the server " + WideToUtf8String(m_servers.at(machine)) + ": " + outcome.problem);
            return false;
        }
        return Record(EntryForOutcome(file, machine, shellId, outcome, m_options.timeoutSeconds, shellIds));
    }

    // A shell scanned again may list fewer sub-plugins than before.
    void ForgetUnlistedSubPlugins(const SPluginFile& file, const std::vector<std::string>& shellIds) {
        m_recorder.ForgetUnlistedSubPlugins(WideToUtf8String(file.path), shellIds);
    }

    // False when the scan has to stop.
    bool Record(SPluginEntry entry) {
        m_recorder.Record(std::move(entry));
        const std::string failure = m_recorder.Failure();
        if (!failure.empty()) {
            Stop(failure);
        }
        return !m_stopped;
    }

    void SetInFlight(const std::string& request, bool inFlight) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (inFlight) {
            m_inFlight.push_back(request);
            ReportProgress();
        } else {
            m_inFlight.erase(std::find(m_inFlight.begin(), m_inFlight.end(), request));
        }
    }

    void ReportProgress() {
        if (!m_callbacks.progress) {
            return;
        }
        SScanProgress progress;
        progress.done = m_done;
        progress.total = m_plan.work.size();
        progress.inFlight = m_inFlight;
        progress.elapsedSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
        m_callbacks.progress(progress);
    }

    void Stop(const std::string& failure) {
        std::lock_guard<std::mutex> lock(m_mutex);
        StopLocked(failure);
    }

    void StopLocked(const std::string& failure) {
        if (!m_stopped) {
            m_failure = failure;
            m_stopped = true;
        }
    }

    const SScanOptions& m_options;
    const SScanCallbacks& m_callbacks;
    const std::map<EMachine, std::wstring>& m_servers;
    SScanPlan& m_plan;
    const std::chrono::steady_clock::time_point m_started;
    HANDLE m_killGroup;

    std::atomic<size_t> m_next{0};
    std::atomic<unsigned> m_working{0};  // workers not yet done
    std::atomic<bool> m_stopped{false};
    std::atomic<unsigned> m_serversStarted{0};
    std::mutex m_mutex;  // guards what follows, and the callbacks
    size_t m_done = 0;
    std::vector<std::string> m_inFlight;
    std::string m_failure;
    CEntryRecorder m_recorder;
};

// The servers that exist, by machine; false when a required one does not.
bool FindServers(const SScanOptions& options, std::map<EMachine, std::wstring>* servers, std::string* error) {
    for (const SServerRoute& route : options.servers) {
        if (FileExists(route.serverPath)) {
            (*servers)[route.machine] = route.serverPath;
        } else if (route.required) {
            *error = "no server at '" + WideToUtf8String(route.serverPath) + "'";
            return false;
        }
    }
    return true;
}

}  // namespace

SScanResult ScanPlugins(const std::vector<std::wstring>& paths, const SScanOptions& options,
                        CPluginDatabase& database, const SScanCallbacks& callbacks) {
    SScanResult result;
    std::map<EMachine, std::wstring> servers;
    SPluginSearch search;
    if (!FindServers(options, &servers, &result.error) || !FindPluginFiles(paths, &search, &result.error)) {
        return result;
    }
    SPlanRules rules;
    rules.rescan = options.rescan;
    rules.retryFailed = options.retryFailed;
    rules.hasServer = [&](EMachine machine) { return servers.count(machine) != 0; };
    SScanPlan plan = PlanScan(search, database, rules);
    const std::set<std::string> stale(plan.staleRequests.begin(), plan.staleRequests.end());
    database.RemoveIf([&](const SPluginEntry& entry) { return stale.count(entry.request) != 0; });

    CScan scan(options, database, callbacks, servers, plan);
    scan.Run(WorkerCount(options.jobs, plan.work.size()));
    for (const SPluginFile& file : search.files) {
        result.files.push_back(file.path);
    }
    result.filesFound = search.files.size();
    result.filesScanned = plan.work.size();
    result.filesReused = plan.reusedFiles;
    result.entriesRemoved = stale.size();
    result.serversStarted = scan.ServersStarted();
    if (!scan.Failure().empty()) {
        result.error = scan.Failure();
        return result;
    }
    result.completed = database.Save(&result.error);
    return result;
}
