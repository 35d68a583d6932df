#include "scan/clap/clap_text.h"

#include "server/channel.h"
#include "simple/text_conversion.h"

Simple::CStringW ClapLogText(const char* bytes) {
    Simple::CStringA escaped;
    return Simple::Utf8ToWide(OneLineText(bytes, escaped));
}

const wchar_t* Shown(const Simple::CStringW& text) {
    return text.HasStorage() ? text.GetString() : L"";
}
