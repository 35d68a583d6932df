#pragma once

// Where a fixture keeps its plug-in object, chosen to expose hosts that touch
// the object where or when they must not.

#include "scan/vst2.h"

enum class EObjectStorage {
    Heap,             // new, deleted by effClose
    ReleasedOnClose,  // its own pages, released by effClose: a later touch faults
    GuardPageBehind,  // ends where an inaccessible page begins: reading past uniqueID faults
};

// A zeroed object; null when no memory is left.
AEffect* NewEffectObject(EObjectStorage storage);
void DeleteEffectObject(AEffect* effect, EObjectStorage storage);
