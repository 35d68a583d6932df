#include "scanner/plugin_walk.h"

namespace {

const int kVst2CategoryEffect = 1;
const int kVst2CategorySynth = 2;
const int kVst2CategoryShell = 10;

std::string TextMember(const nlohmann::ordered_json& object, const char* key) {
    const auto value = object.find(key);
    return value != object.end() && value->is_string() ? value->get<std::string>() : std::string();
}

int NumberMember(const nlohmann::ordered_json& object, const char* key) {
    const auto value = object.find(key);
    return value != object.end() && value->is_number_integer() ? value->get<int>() : 0;
}

bool BooleanMember(const nlohmann::ordered_json& object, const char* key) {
    const auto value = object.find(key);
    return value != object.end() && value->is_boolean() && value->get<bool>();
}

// Effects of every kind that process audio count as effects; analysers,
// offline processes and generators are other.
EPluginKind Vst2Kind(int category) {
    switch (category) {
    case kVst2CategorySynth:
        return EPluginKind::Instrument;
    case kVst2CategoryEffect:
    case 4:  // mastering
    case 5:  // spatialiser
    case 6:  // room
    case 7:  // surround
    case 8:  // restoration
        return EPluginKind::Effect;
    default:
        return EPluginKind::Other;
    }
}

void AddVst2Plugin(const SPluginEntry& entry, std::vector<SPluginView>* plugins) {
    const nlohmann::ordered_json& report = entry.report;
    const int category = NumberMember(report, "category");
    if (entry.status != EStatus::Ok || category == kVst2CategoryShell) {
        return;
    }
    SPluginView view;
    view.entry = &entry;
    view.format = "vst2";
    view.id = TextMember(report, "id");
    view.name = TextMember(report, "name");
    view.vendor = TextMember(report, "vendor");
    view.version = TextMember(report, "version");
    view.kind = Vst2Kind(category);
    view.inputs = NumberMember(report, "numInputs");
    view.outputs = NumberMember(report, "numOutputs");
    view.midiInputs = BooleanMember(report, "wantsMidi") ? 1 : 0;
    view.midiOutputs = BooleanMember(report, "sendsMidi") ? 1 : 0;
    plugins->push_back(view);
}

}  // namespace

const char* KindName(EPluginKind kind) {
    switch (kind) {
    case EPluginKind::Instrument:
        return "instrument";
    case EPluginKind::Effect:
        return "effect";
    case EPluginKind::Other:
        break;
    }
    return "other";
}

std::vector<SPluginView> PluginsOfEntry(const SPluginEntry& entry) {
    std::vector<SPluginView> plugins;
    if (!entry.report.is_object()) {
        return plugins;
    }
    AddVst2Plugin(entry, &plugins);
    return plugins;
}

void ForEachPlugin(const std::vector<const SPluginEntry*>& entries,
                   const std::function<void(const SPluginView&)>& visit) {
    for (const SPluginEntry* entry : entries) {
        for (const SPluginView& plugin : PluginsOfEntry(*entry)) {
            visit(plugin);
        }
    }
}
