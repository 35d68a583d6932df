#pragma once

// The calls a fixture receives, one line each, appended to "<dll path>.calls"
// beside the fixture, so that a test can see what the scan asked and in what order.

#include <cstdint>
#include <string>

// "dispatcher <opcode>", and for effCanDo a blank and the asked text.
std::string DispatcherCallLine(int32_t opcode, const void* data);

// Opens, appends and closes for every line, so that a crash loses nothing.
void RecordCall(const std::string& line);
