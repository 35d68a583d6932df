#include "scan/clap/clap_module_info.h"

#include <new>

CClapPluginInfo::~CClapPluginInfo() {
    delete[] features;
}

Simple::CStringW* CClapPluginInfo::MakeFeatures(int count) {
    delete[] features;
    features = new (std::nothrow) Simple::CStringW[count];
    featureCount = features ? count : 0;
    return features;
}

CClapModuleInfo::~CClapModuleInfo() {
    delete[] plugins;
}

bool CClapModuleInfo::MakePlugins(int count) {
    delete[] plugins;
    plugins = new (std::nothrow) CClapPluginInfo[count];
    pluginCount = plugins ? count : 0;
    return plugins != nullptr;
}
