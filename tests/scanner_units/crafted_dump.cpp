#include "crafted_dump.h"

const SDumpMachine kDumpX86 = {"x86", 0, 716, 0xC4, 4, 0x00400000, 0x10000000, 0x0019F000};
const SDumpMachine kDumpX64 = {"x64", 9, 1232, 0x98, 8, 0x0000000140000000, 0x00007FF812340000, 0x000000000014F000};

namespace {

const uint32_t kCrashedThreadId = 0x1234;
const size_t kExceptionStreamSize = 168;
const size_t kSystemInfoSize = 56;
const size_t kThreadSize = 48;
const size_t kModuleSize = 108;

// Appends `size` zero bytes and gives where they begin.
size_t Reserve(std::string* bytes, size_t size) {
    const size_t at = bytes->size();
    bytes->append(size, '\0');
    return at;
}

// A MINIDUMP_STRING: its length in bytes, then UTF-16 (ASCII here) and a terminator.
size_t AppendName(std::string* bytes, const std::string& name) {
    const size_t at = Reserve(bytes, 4 + 2 * name.size() + 2);
    PutLittle(bytes, at, 2 * name.size(), 4);
    for (size_t i = 0; i < name.size(); ++i) {
        (*bytes)[at + 4 + 2 * i] = name[i];
    }
    return at;
}

void PutLocation(std::string* bytes, size_t at, size_t size, size_t rva) {
    PutLittle(bytes, at, size, 4);
    PutLittle(bytes, at + 4, rva, 4);
}

}  // namespace

void PutLittle(std::string* bytes, size_t at, uint64_t value, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        (*bytes)[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

SCraftedDump CraftDump(const SDumpMachine& machine, uint64_t faultAddress, uint64_t returnAddress) {
    SCraftedDump dump;
    std::string& b = dump.bytes;
    Reserve(&b, 32);
    b.replace(0, 4, "MDMP");
    PutLittle(&b, 4, 0xA793, 4);  // version
    PutLittle(&b, 8, 4, 4);       // streams
    dump.directory = Reserve(&b, 4 * 12);
    PutLittle(&b, 12, dump.directory, 4);

    dump.exception = Reserve(&b, kExceptionStreamSize);
    PutLittle(&b, dump.exception, kCrashedThreadId, 4);
    PutLittle(&b, dump.exception + 8, 0xC0000005, 4);
    PutLittle(&b, dump.exception + 24, faultAddress, 8);
    PutLittle(&b, dump.exception + 32, 2, 4);  // parameters: read, at the address
    PutLittle(&b, dump.exception + 48, faultAddress, 8);
    dump.context = Reserve(&b, machine.contextSize);
    PutLocation(&b, dump.exception + 160, machine.contextSize, dump.context);
    const uint64_t stackPointer = machine.stackStart + kStackPointerInto;
    PutLittle(&b, dump.context + machine.stackPointerAt, stackPointer, machine.pointerSize);

    dump.systemInfo = Reserve(&b, kSystemInfoSize);
    PutLittle(&b, dump.systemInfo, machine.architecture, 2);

    dump.threads = Reserve(&b, 4 + 2 * kThreadSize);
    PutLittle(&b, dump.threads, 2, 4);
    dump.crashedThread = dump.threads + 4 + kThreadSize;
    dump.stack = Reserve(&b, kStackSpan);
    const size_t otherStack = Reserve(&b, kStackSpan);
    for (size_t thread : {dump.threads + 4, dump.crashedThread}) {
        const bool crashed = thread == dump.crashedThread;
        PutLittle(&b, thread, crashed ? kCrashedThreadId : 7, 4);
        // The other thread's stack covers the same addresses with another value
        // at the stack pointer: taking the wrong thread shows.
        PutLittle(&b, thread + 24, machine.stackStart, 8);
        PutLocation(&b, thread + 32, kStackSpan, crashed ? dump.stack : otherStack);
        PutLocation(&b, thread + 40, machine.contextSize, dump.context);
    }
    PutLittle(&b, dump.stack + kStackPointerInto, returnAddress, machine.pointerSize);
    PutLittle(&b, otherStack + kStackPointerInto, machine.hostBase + 0x1000, machine.pointerSize);

    dump.modules = Reserve(&b, 4 + 2 * kModuleSize);
    PutLittle(&b, dump.modules, 2, 4);
    const size_t hostName = AppendName(&b, "C:\\Program Files\\Host\\host.exe");
    dump.callerName = AppendName(&b, "C:\\Plug-ins\\caller.dll");
    const struct {
        uint64_t base;
        size_t name;
    } modules[] = {{machine.hostBase, hostName}, {machine.callerBase, dump.callerName}};
    for (size_t i = 0; i < 2; ++i) {
        const size_t record = dump.modules + 4 + i * kModuleSize;
        PutLittle(&b, record, modules[i].base, 8);
        PutLittle(&b, record + 8, kModuleSpan, 4);
        PutLittle(&b, record + 20, modules[i].name, 4);
    }

    const struct {
        uint32_t type;
        size_t size;
        size_t rva;
    } streams[] = {
        {6, kExceptionStreamSize, dump.exception},
        {7, kSystemInfoSize, dump.systemInfo},
        {3, 4 + 2 * kThreadSize, dump.threads},
        {4, 4 + 2 * kModuleSize, dump.modules},
    };
    for (size_t i = 0; i < 4; ++i) {
        PutLittle(&b, dump.directory + 12 * i, streams[i].type, 4);
        PutLocation(&b, dump.directory + 12 * i + 4, streams[i].size, streams[i].rva);
    }
    return dump;
}
