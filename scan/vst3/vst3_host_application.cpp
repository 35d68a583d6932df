#include "scan/vst3/vst3_host_application.h"

#include <windows.h>

#include <cstring>

#include "scan/host_identity.h"
#include "scan/plugin_text.h"
#include "scan/vst3/vst3_report.h"
#include "server/channel.h"

namespace {

bool IsUid(const char* asked, const Vst3::SUid& uid) {
    return std::memcmp(asked, uid.bytes, sizeof(uid.bytes)) == 0;
}

// All 16 bytes of an id a module passed can be read; false for null.
bool IsReadableUid(const char* uid) {
    return ReadableBytes(uid, 16) == 16;
}

// The id a module passed, as text for a log line; "null" or "unreadable"
// when there is none to read.
Simple::CStringW AskedUidText(const char* asked) {
    if (!asked) {
        return Simple::CStringW(L"null");
    }
    if (!IsReadableUid(asked)) {
        return Simple::CStringW(L"unreadable");
    }
    char uid[16];
    std::memcpy(uid, asked, sizeof(uid));
    return UidToText(uid);
}

// The interfaces the host application answers, by name.
const struct {
    const Vst3::SUid& iid;
    const wchar_t* name;
} kServedInterfaces[] = {
    {Vst3::kIHostApplicationIid, L"IHostApplication"},
    {Vst3::kFUnknownIid, L"FUnknown"},
};

const wchar_t* ServedInterfaceName(const char* iid) {
    if (!IsReadableUid(iid)) {
        return nullptr;
    }
    for (const auto& served : kServedInterfaces) {
        if (IsUid(iid, served.iid)) {
            return served.name;
        }
    }
    return nullptr;
}

class CHostApplication : public Vst3::IHostApplication {
public:
    Vst3::tresult VST3_CALL queryInterface(const Vst3::TUID iid, void** object) override {
        const wchar_t* served = ServedInterfaceName(iid);
        if (served) {
            LogInfo(L"Host callback: IHostApplication::queryInterface(%s)\n", served);
        } else {
            LogWarn(L"Host callback: IHostApplication::queryInterface(%s) not served\n", AskedUidText(iid).GetString());
        }
        if (!object) {
            return Vst3::kInvalidArgument;
        }
        if (!served) {
            *object = nullptr;
            return IsReadableUid(iid) ? Vst3::kNoInterface : Vst3::kInvalidArgument;
        }
        InterlockedIncrement(&m_references);
        *object = static_cast<Vst3::IHostApplication*>(this);
        return Vst3::kResultOk;
    }

    uint32_t VST3_CALL addRef() override {
        LogInfo(L"Host callback: IHostApplication::addRef()\n");
        return static_cast<uint32_t>(InterlockedIncrement(&m_references));
    }

    // Never below one: the server's own reference keeps the object alive.
    uint32_t VST3_CALL release() override {
        LogInfo(L"Host callback: IHostApplication::release()\n");
        const LONG references = InterlockedDecrement(&m_references);
        if (references < 1) {
            InterlockedIncrement(&m_references);
            return 1;
        }
        return static_cast<uint32_t>(references);
    }

    Vst3::tresult VST3_CALL getName(Vst3::String128 name) override {
        LogInfo(L"Host callback: IHostApplication::getName()\n");
        if (!name) {
            return Vst3::kInvalidArgument;
        }
        size_t i = 0;
        for (; kHostProduct[i] && i + 1 < 128; ++i) {
            name[i] = static_cast<char16_t>(kHostProduct[i]);
        }
        name[i] = 0;
        return Vst3::kResultOk;
    }

    Vst3::tresult VST3_CALL createInstance(Vst3::TUID cid, Vst3::TUID iid, void** object) override {
        LogWarn(L"Host callback: IHostApplication::createInstance(%s, %s) not served\n", AskedUidText(cid).GetString(),
                AskedUidText(iid).GetString());
        if (object) {
            *object = nullptr;
        }
        return Vst3::kResultFalse;
    }

private:
    volatile LONG m_references = 1;
};

CHostApplication g_hostApplication;

}  // namespace

Vst3::FUnknown* Vst3HostContext() {
    return &g_hostApplication;
}
