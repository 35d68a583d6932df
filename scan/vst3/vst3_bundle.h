#pragma once

#include "simple/string.h"

// The module file a VST3 request names. A file is its own module. A folder
// is a bundle: its module is the binary for this machine,
// Contents\<x86-win or x86_64-win>\<the bundle's own name>, which an info line
// names. False, with `error` naming the file and folder looked for and
// `binary` empty, when the bundle has none.
bool ResolveVst3Binary(const Simple::CStringW& path, Simple::CStringW& binary, Simple::CStringW& error);
