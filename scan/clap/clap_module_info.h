#pragma once

#include <cstddef>

#include "simple/string.h"

// What the scan learned of one plug-in of a CLAP module. The members are
// named like the report's keys; the record owns its texts.
class CClapPluginInfo {
public:
    CClapPluginInfo() = default;
    ~CClapPluginInfo();
    CClapPluginInfo(const CClapPluginInfo&) = delete;
    CClapPluginInfo& operator=(const CClapPluginInfo&) = delete;

    // Takes `count` features, or none when no memory can be had for them.
    Simple::CStringW* MakeFeatures(int count);

    bool hasDescriptor = false;
    Simple::CStringA idBytes;  // the id as the descriptor gave it, for create_plugin
    Simple::CStringW id;
    Simple::CStringW name;
    Simple::CStringW vendor;
    Simple::CStringW version;
    Simple::CStringW description;
    Simple::CStringW url;
    Simple::CStringW manualUrl;
    Simple::CStringW supportUrl;
    Simple::CStringW* features = nullptr;
    int featureCount = 0;
    int inputs = 0;
    int outputs = 0;
    int mainInputs = 0;
    int mainOutputs = 0;
    int midiInputs = 0;
    int midiOutputs = 0;
    bool instrument = false;
    Simple::CStringW error;  // empty when the plug-in was created, initialised and asked
};

// What the scan learned of a CLAP module: the report's members.
class CClapModuleInfo {
public:
    explicit CClapModuleInfo(const wchar_t* modulePath) : path(modulePath) {}
    ~CClapModuleInfo();
    CClapModuleInfo(const CClapModuleInfo&) = delete;
    CClapModuleInfo& operator=(const CClapModuleInfo&) = delete;

    // Takes `count` plug-in records; false, with none taken, when no memory
    // can be had for them.
    bool MakePlugins(int count);

    const wchar_t* path;
    Simple::CStringW clapVersion;  // empty until clap_entry is found
    Simple::CStringW error;        // empty when the module was read
    CClapPluginInfo* plugins = nullptr;
    int pluginCount = 0;
};
