#pragma once

// The calling conventions of the plug-in interfaces. They differ only on x86:
// with cdecl the caller removes the arguments, with stdcall the called
// function does; on x64 there is one convention and both words mean it. A
// wrong one here corrupts the stack at the first call on x86.
#define PLUGIN_CDECL __cdecl
#define PLUGIN_STDCALL __stdcall
