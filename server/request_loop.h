#pragma once

// Request mode: "ready:\n", one request line, its scan, until the host closes
// the input pipe.
void RunRequestLoop();

// Message-loop mode, for a server started without an input handle.
void RunMessageLoop();
