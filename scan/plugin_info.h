#pragma once

#include "scan/shell_info.h"
#include "simple/policies.h"
#include "simple/string.h"
#include "simple/vector.h"

typedef Simple::CVector<CShellInfo*, Simple::SOwnedPtr, CShellInfo*> CShellInfoVector;

// What one request learned about a plug-in file. The members are named like
// the report's keys; the record owns its texts and its shell entries.
class CPluginInfo {
public:
    CPluginInfo();
    CPluginInfo(const CPluginInfo&) = delete;
    CPluginInfo& operator=(const CPluginInfo&) = delete;

    int id;
    Simple::CStringW name;
    Simple::CStringW vendor;
    Simple::CStringW product;
    Simple::CStringW version;
    Simple::CStringW error;  // empty when the scan succeeded
    int numInputs;
    int numOutputs;
    bool wantsMidi;
    bool sendsMidi;
    bool audio64;
    bool synthEdit;
    int category;  // -1 until the plug-in has told it
    CShellInfoVector shells;
};
