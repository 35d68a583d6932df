#pragma once

#include "scan/vst3.h"

// The host application handed to VST3 modules (to IPluginFactory3's
// setHostContext and to every component's initialize): it answers its name,
// the product of the host's identity, and serves no host objects. It is one
// object for the server's whole life, so it outlives every module that keeps
// a reference to it, whatever its reference count says. Every call a module
// makes on it is logged: at info, or at warn for what it does not serve.
Vst3::FUnknown* Vst3HostContext();
