#pragma once

#include "scan/clap.h"

// The host object every CLAP plug-in the server creates is given: the
// identity VST 2.x plug-ins read from the host callback, and the
// thread-check extension, which names the calling thread of this function
// the main thread and the audio thread (the server scans on one thread).
// Other extensions are answered null and requests ignored, each with a
// warning; every call is logged.
const SClapHost* ClapHost();
