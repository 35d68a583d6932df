#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/clap.h"
#include "scan/clap/clap_module_info.h"

// The most features read from one descriptor; a list that names no end by
// then is cut there.
const int kMaxClapFeatures = 256;

// The most text bytes one module's descriptors may fill in all: 10,000
// plug-ins of 256 long features each would otherwise ask for gigabytes.
const size_t kMaxClapModuleTextBytes = 32 * 1024 * 1024;

// What is left of a module's text bytes. Once they are spent, further texts
// are left empty, after one warning.
class CClapTextBudget {
public:
    bool Take(size_t bytes);

private:
    size_t m_left = kMaxClapModuleTextBytes;
    bool m_spent = false;
};

// Reads the descriptor of plug-in `index` into `plugin`: every text bounded
// and decoded as UTF-8, the features up to their null or kMaxClapFeatures,
// with a warning for each text or list cut, and "Found plugin: <id> - <name>"
// once it is read.
void ReadClapDescriptor(const SClapPluginDescriptor& descriptor, uint32_t index, CClapTextBudget& budget,
                        CClapPluginInfo& plugin);
