#include "scanner/plugin_walk.h"

namespace {

using nlohmann::ordered_json;

const int kVst2CategoryEffect = 1;
const int kVst2CategorySynth = 2;
const int kVst2CategoryShell = 10;
const char kVst3AudioModuleCategory[] = "Audio Module Class";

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

bool ListHolds(const ordered_json& object, const char* key, const char* text) {
    const auto list = object.find(key);
    if (list == object.end() || !list->is_array()) {
        return false;
    }
    for (const ordered_json& item : *list) {
        if (item.is_string() && item.get_ref<const std::string&>() == text) {
            return true;
        }
    }
    return false;
}

// For modules that name no main category: audio through is an effect, notes
// in and audio out an instrument.
EPluginKind KindByBuses(const ordered_json& plugin) {
    const int outputs = NumberMember(plugin, "outputs");
    if (NumberMember(plugin, "inputs") > 0 && outputs > 0) {
        return EPluginKind::Effect;
    }
    if (NumberMember(plugin, "midiInputs") > 0 && outputs > 0) {
        return EPluginKind::Instrument;
    }
    return EPluginKind::Other;
}

// CLAP's main categories are features: instruments, audio effects, and
// note effects, note detectors and analysers, which are other.
EPluginKind ClapKind(const ordered_json& plugin) {
    if (BooleanMember(plugin, "instrument") || ListHolds(plugin, "features", "instrument")) {
        return EPluginKind::Instrument;
    }
    if (ListHolds(plugin, "features", "audio-effect")) {
        return EPluginKind::Effect;
    }
    for (const char* other : {"note-effect", "note-detector", "analyzer"}) {
        if (ListHolds(plugin, "features", other)) {
            return EPluginKind::Other;
        }
    }
    return KindByBuses(plugin);
}

// VST3's main categories are the first parts of its sub-categories:
// "Instrument", "Fx" (analysers too) and "Spatial" (panners: effects).
EPluginKind Vst3Kind(const ordered_json& audioClass) {
    if (BooleanMember(audioClass, "instrument") || ListHolds(audioClass, "subCategories", "Instrument")) {
        return EPluginKind::Instrument;
    }
    if (ListHolds(audioClass, "subCategories", "Fx") || ListHolds(audioClass, "subCategories", "Spatial")) {
        return EPluginKind::Effect;
    }
    return KindByBuses(audioClass);
}

// The members CLAP plug-ins and VST3 audio modules share.
SPluginView ModulePluginView(const SPluginEntry& entry, size_t index, const ordered_json& plugin) {
    SPluginView view;
    view.entry = &entry;
    view.index = index;
    view.format = FormatName(entry.format);
    view.id = TextMember(plugin, "id");
    view.name = TextMember(plugin, "name");
    view.vendor = TextMember(plugin, "vendor");
    view.version = TextMember(plugin, "version");
    view.inputs = NumberMember(plugin, "inputs");
    view.outputs = NumberMember(plugin, "outputs");
    view.midiInputs = NumberMember(plugin, "midiInputs");
    view.midiOutputs = NumberMember(plugin, "midiOutputs");
    view.error = TextMember(plugin, "error");
    return view;
}

const ordered_json* ListMember(const ordered_json& report, const char* key) {
    const auto list = report.find(key);
    return list != report.end() && list->is_array() ? &*list : nullptr;
}

void AddClapPlugins(const SPluginEntry& entry, std::vector<SPluginView>* plugins) {
    const ordered_json* list = ListMember(entry.report, "plugins");
    for (size_t i = 0; list && i < list->size(); ++i) {
        const ordered_json& plugin = (*list)[i];
        if (plugin.is_object()) {
            SPluginView view = ModulePluginView(entry, plugins->size(), plugin);
            view.kind = ClapKind(plugin);
            plugins->push_back(view);
        }
    }
}

void AddVst3Plugins(const SPluginEntry& entry, std::vector<SPluginView>* plugins) {
    const ordered_json* list = ListMember(entry.report, "classes");
    for (size_t i = 0; list && i < list->size(); ++i) {
        const ordered_json& audioClass = (*list)[i];
        if (audioClass.is_object() && TextMember(audioClass, "category") == kVst3AudioModuleCategory) {
            SPluginView view = ModulePluginView(entry, plugins->size(), audioClass);
            view.kind = Vst3Kind(audioClass);
            plugins->push_back(view);
        }
    }
}

void AddVst2Plugin(const SPluginEntry& entry, std::vector<SPluginView>* plugins) {
    const nlohmann::ordered_json& report = entry.report;
    const int category = NumberMember(report, "category");
    if (category == kVst2CategoryShell) {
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
    if (entry.status != EStatus::Ok || !entry.report.is_object()) {
        return plugins;
    }
    switch (entry.format) {
    case EPluginFormat::Vst2:
        AddVst2Plugin(entry, &plugins);
        break;
    case EPluginFormat::Clap:
        AddClapPlugins(entry, &plugins);
        break;
    case EPluginFormat::Vst3:
        AddVst3Plugins(entry, &plugins);
        break;
    }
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
