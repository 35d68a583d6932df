#pragma once

#include "simple/string.h"

// One sub-plugin of a shell plug-in.
class CShellInfo {
public:
    CShellInfo() : id(0) {}

    int id;
    Simple::CStringW name;
};
