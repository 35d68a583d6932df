#pragma once

#include <windows.h>

#include <string>

#include "tests/scan/scan_transcript.h"

const DWORD kAccessViolation = 0xC0000005;
const DWORD kStackOverflow = 0xC00000FD;

// Sends the request of a crashing fixture and checks what the host sees: the
// last lines before the pipe broke, exit code 9 and one whole dump in
// `folder` with the crash's exception code.
void ExpectCrash(const std::wstring& folder, CTestServer& server, const std::string& fixture, const std::string& last,
                 DWORD exceptionCode);
