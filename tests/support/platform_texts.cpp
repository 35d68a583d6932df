#include "tests/support/platform_texts.h"

#include "tests/support/test_paths.h"

std::string BannerLine() {
    return "info:Devoradir Plugin Scan Server (" + PlatformName() + ")\n";
}

std::wstring DumpNamePrefix() {
    const std::string platform = PlatformName();
    return L"VuziRoduzo-" + std::wstring(platform.begin(), platform.end()) + L"-";
}
