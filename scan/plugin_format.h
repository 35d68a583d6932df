#pragma once

// The plug-in formats a request can name. The file name tells them apart:
// CLAP modules end in ".clap", VST3 modules and bundles in ".vst3", and
// everything else is taken as a VST 2.x library, as it always was.
enum class EPluginFormat { Vst2, Clap, Vst3 };

// The format of a request, from the extension of its path part (the text
// before the first ">"), in any letter case.
EPluginFormat FormatOfRequest(const wchar_t* request);
