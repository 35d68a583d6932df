#pragma once

#include <string>

// UTF-8 text made safe as HTML element content or a quoted attribute value:
// & < > " ' become character references, and control characters that HTML
// does not allow (all but tab, line feed and carriage return) become U+FFFD.
std::string HtmlEscaped(const std::string& text);
