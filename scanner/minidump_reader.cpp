#include "scanner/minidump_reader.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "host/scan_client.h"
#include "scanner/little_endian.h"
#include "scanner/minidump_file.h"
#include "scanner/system_error.h"

namespace {

// The documented minidump records, as far as this reader needs them.
const uint32_t kExceptionThreadIdAt = 0;
const uint32_t kExceptionCodeAt = 8;       // after the thread id and its alignment
const uint32_t kExceptionAddressAt = 24;   // after the code, the flags and the nested record
const uint32_t kExceptionContextAt = 160;  // after the record's parameters: the context's size and RVA
const uint32_t kExceptionAddressEnd = kExceptionAddressAt + 8;
const uint32_t kExceptionStreamSize = kExceptionContextAt + 8;
const uint32_t kModuleSize = 108;
const uint32_t kModuleNameRvaAt = 20;
const uint32_t kLongestModuleName = 32768 * 2;  // bytes: the longest Windows path
const uint32_t kThreadSize = 48;
const uint32_t kThreadStackAt = 24;  // the stack's start address, then its size and RVA in the file

// The processors whose dumps this reader follows to a return address: where
// the stack pointer lies in a thread's context, and how wide a pointer is.
// On both, a call pushes its return address, so that a call through a bad
// pointer faults with the stack pointer at the caller's return address.
struct SProcessor {
    uint16_t architecture;  // the system information's processor architecture
    uint32_t stackPointerAt;
    uint32_t pointerSize;
};
const SProcessor kProcessors[] = {
    {0, 0xC4, 4},  // x86: Esp
    {9, 0x98, 8},  // x64: Rsp
};

std::string Hex(uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof(text), "%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

// A 32-bit process's addresses may be written sign-extended: a module above
// 2 GiB is then found by the low half of the address.
uint64_t LowHalfIfSignExtended(uint64_t address) {
    return (address >> 32) == 0xFFFFFFFFu ? (address & 0xFFFFFFFFu) : address;
}

struct SException {
    uint32_t threadId = 0;
    uint32_t code = 0;
    uint64_t address = 0;
    SDumpLocation context;  // not present when the stream is too short to hold it
};

bool ReadException(const CMinidumpFile& file, SException* exception, std::string* error) {
    const SDumpLocation& stream = file.Stream(kExceptionStream);
    if (!stream.present) {
        *error = "has no exception stream";
        return false;
    }
    // An older writer's shorter stream still tells the code and the address.
    const uint32_t wanted = stream.size < kExceptionStreamSize ? kExceptionAddressEnd : kExceptionStreamSize;
    std::vector<unsigned char> bytes;
    if (stream.size < kExceptionAddressEnd || !file.Read(stream.rva, wanted, &bytes)) {
        *error = "has its exception stream cut short or outside the file";
        return false;
    }
    exception->threadId = ReadLittle32(bytes.data() + kExceptionThreadIdAt);
    exception->code = ReadLittle32(bytes.data() + kExceptionCodeAt);
    exception->address = ReadLittle64(bytes.data() + kExceptionAddressAt);
    if (wanted == kExceptionStreamSize) {
        exception->context.size = ReadLittle32(bytes.data() + kExceptionContextAt);
        exception->context.rva = ReadLittle32(bytes.data() + kExceptionContextAt + 4);
        exception->context.present = true;
    }
    return true;
}

// The processor the system information names; null when there is none or
// it is not one this reader knows.
const SProcessor* ReadProcessor(const CMinidumpFile& file, std::string* error) {
    const SDumpLocation& stream = file.Stream(kSystemInfoStream);
    std::vector<unsigned char> bytes;
    if (!stream.present || stream.size < 2 || !file.Read(stream.rva, 2, &bytes)) {
        *error = "has no system information to tell its processor";
        return nullptr;
    }
    const uint16_t architecture = ReadLittle16(bytes.data());
    for (const SProcessor& processor : kProcessors) {
        if (processor.architecture == architecture) {
            return &processor;
        }
    }
    *error = "is of a processor whose stack this reader does not know (architecture " +
             std::to_string(architecture) + ")";
    return nullptr;
}

// The faulting address as wide as a pointer of the dump's processor; by its
// size when the processor is unknown.
std::string AddressText(uint64_t address, const SProcessor* processor) {
    if (!processor) {
        return Hex(address, address > 0xFFFFFFFFu ? 16 : 8);
    }
    return processor->pointerSize == 4 ? Hex(address & 0xFFFFFFFFu, 8) : Hex(address, 16);
}

// A module's name as a MINIDUMP_STRING: its length in bytes, then UTF-16.
bool ReadModuleName(const CMinidumpFile& file, uint32_t rva, std::string* name) {
    std::vector<unsigned char> bytes;
    if (!file.Read(rva, 4, &bytes)) {
        return false;
    }
    const uint32_t length = ReadLittle32(bytes.data());
    if (length > kLongestModuleName || length % 2 != 0 || !file.Read(uint64_t(rva) + 4, length, &bytes)) {
        return false;
    }
    std::wstring wide(length / 2, L'\0');
    for (size_t i = 0; i < wide.size(); ++i) {
        wide[i] = static_cast<wchar_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    const size_t separator = wide.find_last_of(L"\\/");
    *name = WideToUtf8String(separator == std::wstring::npos ? wide : wide.substr(separator + 1));
    return true;
}

bool Holds(uint64_t base, uint32_t size, uint64_t address) {
    return address >= base && address - base < size;
}

enum class EModuleSearch { Found, NotFound, Damaged };

// The module of the module list that holds `address`: its name and the
// offset into it. `whose` names the address in the reason for a damaged name.
EModuleSearch FindModule(const CMinidumpFile& file, uint64_t address, const char* whose, std::string* name,
                         std::string* offset, std::string* error) {
    const SDumpLocation& stream = file.Stream(kModuleListStream);
    std::vector<unsigned char> countBytes;
    if (stream.size < 4 || !file.Read(stream.rva, 4, &countBytes)) {
        *error = "has its module list outside the file";
        return EModuleSearch::Damaged;
    }
    const uint32_t count = ReadLittle32(countBytes.data());
    if (static_cast<uint64_t>(count) * kModuleSize > stream.size - 4) {
        *error = "has a module list longer than its stream";
        return EModuleSearch::Damaged;
    }
    bool found = false;
    bool nameRead = true;
    const bool fits = file.ForEachRecord(uint64_t(stream.rva) + 4, count, kModuleSize, [&](const unsigned char* module) {
        const uint64_t base = ReadLittle64(module);
        const uint32_t size = ReadLittle32(module + 8);
        uint64_t into = 0;
        if (Holds(base, size, address)) {
            into = address - base;
        } else if (Holds(LowHalfIfSignExtended(base), size, LowHalfIfSignExtended(address))) {
            into = LowHalfIfSignExtended(address) - LowHalfIfSignExtended(base);
        } else {
            return true;
        }
        found = true;
        nameRead = ReadModuleName(file, ReadLittle32(module + kModuleNameRvaAt), name);
        *offset = Hex(into, into > 0xFFFFFFFFu ? 16 : 8);
        return false;
    });
    if (!fits) {
        *error = "has its module list outside the file";
        return EModuleSearch::Damaged;
    }
    if (found && !nameRead) {
        name->clear();
        offset->clear();
        *error = std::string("has the ") + whose + " module's name outside the file";
        return EModuleSearch::Damaged;
    }
    return found ? EModuleSearch::Found : EModuleSearch::NotFound;
}

// The crashed thread's stack pointer, from the context the exception stream
// points at (the thread list's context is the thread's later one, in the
// crash handler).
bool ReadStackPointer(const CMinidumpFile& file, const SException& exception, const SProcessor& processor,
                      uint64_t* stackPointer, std::string* error) {
    const uint32_t end = processor.stackPointerAt + processor.pointerSize;
    std::vector<unsigned char> bytes;
    if (!exception.context.present) {
        *error = "holds no context of the crashed thread";
        return false;
    }
    if (exception.context.size < end || !file.Read(exception.context.rva, end, &bytes)) {
        *error = "has the crashed thread's context cut short or outside the file";
        return false;
    }
    const unsigned char* field = bytes.data() + processor.stackPointerAt;
    *stackPointer = processor.pointerSize == 4 ? ReadLittle32(field) : ReadLittle64(field);
    return true;
}

// The stack memory of the crashed thread, as the thread list describes it.
bool FindThreadStack(const CMinidumpFile& file, uint32_t threadId, uint64_t* start, SDumpLocation* memory,
                     std::string* error) {
    const SDumpLocation& stream = file.Stream(kThreadListStream);
    std::vector<unsigned char> countBytes;
    if (!stream.present) {
        *error = "has no thread list";
        return false;
    }
    if (stream.size < 4 || !file.Read(stream.rva, 4, &countBytes)) {
        *error = "has its thread list outside the file";
        return false;
    }
    const uint32_t count = ReadLittle32(countBytes.data());
    if (static_cast<uint64_t>(count) * kThreadSize > stream.size - 4) {
        *error = "has a thread list longer than its stream";
        return false;
    }
    bool found = false;
    const bool fits = file.ForEachRecord(uint64_t(stream.rva) + 4, count, kThreadSize, [&](const unsigned char* thread) {
        if (ReadLittle32(thread) != threadId) {
            return true;
        }
        found = true;
        *start = ReadLittle64(thread + kThreadStackAt);
        memory->size = ReadLittle32(thread + kThreadStackAt + 8);
        memory->rva = ReadLittle32(thread + kThreadStackAt + 12);
        memory->present = true;
        return false;
    });
    if (!fits) {
        *error = "has its thread list outside the file";
        return false;
    }
    if (!found) {
        *error = "lists no thread with the crashed thread's id";
    }
    return found;
}

// The pointer-sized value at the crashed thread's stack pointer: after a call
// through a bad pointer, the caller's return address.
bool ReadReturnAddress(const CMinidumpFile& file, const SException& exception, const SProcessor& processor,
                       uint64_t* returnAddress, std::string* error) {
    uint64_t stackPointer = 0;
    uint64_t start = 0;
    SDumpLocation memory;
    if (!ReadStackPointer(file, exception, processor, &stackPointer, error) ||
        !FindThreadStack(file, exception.threadId, &start, &memory, error)) {
        return false;
    }
    if (processor.pointerSize == 4) {
        start &= 0xFFFFFFFFu;  // a 32-bit process's stack start may be written sign-extended
    }
    if (stackPointer < start || stackPointer - start > memory.size ||
        memory.size - (stackPointer - start) < processor.pointerSize) {
        *error = "holds no stack memory at the crashed thread's stack pointer";
        return false;
    }
    std::vector<unsigned char> bytes;
    if (!file.Read(uint64_t(memory.rva) + (stackPointer - start), processor.pointerSize, &bytes)) {
        *error = "has the crashed thread's stack outside the file";
        return false;
    }
    *returnAddress = processor.pointerSize == 4 ? ReadLittle32(bytes.data()) : ReadLittle64(bytes.data());
    return true;
}

// Names the module that holds the faulting address, else the one that holds
// the return address at the stack pointer; `error` says why neither is named.
void NameCrashSite(const CMinidumpFile& file, const SException& exception, const SProcessor* processor,
                   const std::string& processorProblem, SCrash* crash, std::string* error) {
    if (!file.Stream(kModuleListStream).present) {
        *error = "has no module list";
        return;
    }
    const EModuleSearch faulting =
        FindModule(file, exception.address, "faulting", &crash->module, &crash->offset, error);
    if (faulting != EModuleSearch::NotFound) {
        return;
    }
    const std::string notFaulting = "lists no module that holds the faulting address";
    uint64_t returnAddress = 0;
    std::string why = processorProblem;
    if (!processor || !ReadReturnAddress(file, exception, *processor, &returnAddress, &why)) {
        *error = notFaulting + ", and " + why;
        return;
    }
    switch (FindModule(file, returnAddress, "calling", &crash->module, &crash->offset, error)) {
        case EModuleSearch::Found:
            crash->via = kViaReturnAddress;
            break;
        case EModuleSearch::NotFound:
            *error = notFaulting + " or the return address at its stack pointer";
            break;
        case EModuleSearch::Damaged:
            break;
    }
}

}  // namespace

bool ReadMinidumpCrash(const std::wstring& dumpPath, SCrash* crash, std::string* error) {
    std::string ignored;
    std::string& reason = error ? *error : ignored;
    crash->exceptionCode.clear();
    crash->address.clear();
    crash->module.clear();
    crash->offset.clear();
    crash->via.clear();
    HANDLE handle = CreateFileW(dumpPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        reason = "cannot be opened: " + SystemErrorText(GetLastError());
        return false;
    }
    CMinidumpFile file(handle);
    SException exception;
    const bool read = file.ReadDirectory(&reason) && ReadException(file, &exception, &reason);
    if (read) {
        reason.clear();
        std::string processorProblem;
        const SProcessor* processor = ReadProcessor(file, &processorProblem);
        crash->exceptionCode = Hex(exception.code, 8);
        crash->address = AddressText(exception.address, processor);
        NameCrashSite(file, exception, processor, processorProblem, crash, &reason);
    }
    CloseHandle(handle);
    return read;
}
