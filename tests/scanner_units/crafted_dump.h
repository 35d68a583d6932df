#pragma once

#include <cstdint>
#include <string>

// A minidump made by hand with the streams a crash dump has (exception,
// system information, thread list, module list) and what they point at,
// laid out as the documented format says, written here independently of the
// reader. Two modules: "host.exe" at hostBase and "caller.dll" at callerBase;
// two threads, the crashed one second, whose stack memory holds
// `returnAddress` at the context's stack pointer.
struct SDumpMachine {
    const char* name;
    uint16_t architecture;      // the system information's processor architecture
    uint32_t contextSize;       // of the processor's thread context
    uint32_t stackPointerAt;    // in that context
    uint32_t pointerSize;
    uint64_t hostBase;
    uint64_t callerBase;
    uint64_t stackStart;
};

extern const SDumpMachine kDumpX86;
extern const SDumpMachine kDumpX64;

const uint32_t kModuleSpan = 0x30000;  // the size of each module
const uint32_t kStackSpan = 0x100;     // the bytes of the crashed thread's stack in the dump
const uint32_t kStackPointerInto = 0x40;

struct SCraftedDump {
    std::string bytes;
    // Where the parts lie, so that a test can damage them.
    size_t directory = 0;        // four entries: exception, system information, threads, modules
    size_t exception = 0;        // the exception stream
    size_t context = 0;          // the crashed thread's context
    size_t systemInfo = 0;       // the system information: its processor architecture first
    size_t threads = 0;          // the thread list: its count
    size_t crashedThread = 0;    // the crashed thread's record in it
    size_t stack = 0;            // the crashed thread's stack memory
    size_t modules = 0;          // the module list: its count
    size_t callerName = 0;       // caller.dll's name: its length field
};

SCraftedDump CraftDump(const SDumpMachine& machine, uint64_t faultAddress, uint64_t returnAddress);

void PutLittle(std::string* bytes, size_t at, uint64_t value, size_t size);
