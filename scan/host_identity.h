#pragma once

#include <cstdint>

// Who the host is, for plug-ins of every format that ask: the product, its
// vendor and its version, as VST 2.x plug-ins read them from the host callback
// and CLAP plug-ins from the host object.
const char kHostVendor[] = "Rorore Software";
const char kHostProduct[] = "Devoradir";
const int32_t kHostVersion = 3;
constexpr char kHostVersionText[] = "3";

static_assert(kHostVersion >= 0 && kHostVersion <= 9 && kHostVersionText[0] == '0' + kHostVersion &&
                  kHostVersionText[1] == 0,
              "the version's text is its number");
