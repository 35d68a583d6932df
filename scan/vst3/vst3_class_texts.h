#pragma once

#include "scan/vst3.h"
#include "scan/vst3/vst3_module_info.h"

// A class record filled from what the factory answered, in whichever of the
// three versions it answered. Every fixed-size text is read to its zero or
// its size: category and sub-categories as UTF-8, and the other texts as
// UTF-8 or UTF-16 as the version gives them. The vendor and version stay
// empty where the version has none.
void FillClassInfo(const Vst3::PClassInfo& answer, CVst3ClassInfo& info);
void FillClassInfo(const Vst3::PClassInfo2& answer, CVst3ClassInfo& info);
void FillClassInfo(const Vst3::PClassInfoW& answer, CVst3ClassInfo& info);
