// The configurable VST3 fixture module: a factory of the third version with
// an instrument, an effect and a controller class, unless its settings (the
// compile definitions below, set by add_vst3_fixture) make it misbehave in
// one particular way. Every call it receives is written to its call log.

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "scan/vst3.h"
#include "tests/plugins/call_log.h"
#include "tests/plugins/faults.h"

// The newest factory version it answers: 1, 2 or 3.
#ifndef VST3_FIXTURE_FACTORY_VERSION
#define VST3_FIXTURE_FACTORY_VERSION 3
#endif
// What InitDll answers: Agrees or Refuses.
#ifndef VST3_FIXTURE_INIT_DLL
#define VST3_FIXTURE_INIT_DLL Agrees
#endif
// What GetPluginFactory answers: Factory or Null.
#ifndef VST3_FIXTURE_FACTORY
#define VST3_FIXTURE_FACTORY Factory
#endif
// The classes it names: Standard, Unterminated, Failing, Counted or None.
#ifndef VST3_FIXTURE_CLASSES
#define VST3_FIXTURE_CLASSES Standard
#endif
// Where it faults (EFault below).
#ifndef VST3_FIXTURE_FAULT
#define VST3_FIXTURE_FAULT None
#endif
#ifndef VST3_FIXTURE_FAULT_ON_THREAD
#define VST3_FIXTURE_FAULT_ON_THREAD 0
#endif

namespace {

using namespace Vst3;

enum class EInitDll { Agrees, Refuses };
enum class EFactory { Factory, Null };
enum class EClassSet { Standard, Unterminated, Failing, Counted, None };
enum class EFault {
    None,
    CrashInInitDll,
    CrashInClassInfo,       // in the second class's info
    CrashInCreateInstance,  // of the second class
    CrashInInitialize,      // of the first class
    CrashInBusInfo,         // of the first class's first audio output
    CrashInTerminate,       // of the first class, swallowed
    RaiseInRelease,         // of the second class, swallowed
    OverflowInExitDll,      // swallowed
};

const int kFactoryVersion = VST3_FIXTURE_FACTORY_VERSION;
const EInitDll kInitDll = EInitDll::VST3_FIXTURE_INIT_DLL;
const EFactory kFactory = EFactory::VST3_FIXTURE_FACTORY;
const EClassSet kClassSet = EClassSet::VST3_FIXTURE_CLASSES;
const EFault kFault = EFault::VST3_FIXTURE_FAULT;
const bool kFaultOnThread = VST3_FIXTURE_FAULT_ON_THREAD != 0;

// More classes than the scan reads.
const int32_t kCountedClasses = 10001;
// More buses than the scan reads per media type and direction.
const int32_t kManyBuses = 65;

struct SBus {
    MediaType type;
    BusDirection direction;
    int32_t channels;
    BusType busType;
    uint32_t flags;
    const char* name;
};

// What a class does when it is created and asked.
enum class EBehaviour { Answers, NotCreated, CreatedNull, InitializeFails, RefusesSecondOutput, ManyBuses };

// What a class's info versions answer.
enum class EInfo { Every, NoUnicode, None };

struct SClass {
    SUid cid;
    const char* category;
    const char* name;  // UTF-8; the Unicode info gives it as UTF-16
    uint32_t classFlags;
    const char* subCategories;
    const char* vendor;
    const char* version;
    const char* sdkVersion;
    int32_t cardinality;
    std::vector<SBus> buses;
    EBehaviour behaviour;
    EInfo info;
    bool talksToHost;  // asks the host context for its name and more in initialize
};

const uint32_t kDefaultActive = BusInfo::kDefaultActive;
const uint32_t kControlVoltage = BusInfo::kIsControlVoltage;

SClass Instrument() {
    return {ComCompatibleUid(0x46583349, 0x6E737472, 0x756D656E, 0x74303031), kVstAudioEffectClass,
            "Fixture Instrument \xE2\x99\xAA", kDistributable, "Instrument|Synth", "", "1.2.0", "VST 3.7.9",
            PClassInfo::kManyInstances,
            {{kEvent, kInput, 16, kMain, kDefaultActive, "MIDI In"},
             {kAudio, kOutput, 2, kMain, kDefaultActive, "Out"},
             {kAudio, kOutput, 2, kAux, 0, "Aux Out"}},
            EBehaviour::Answers, EInfo::Every, true};
}

SClass Effect() {
    return {ComCompatibleUid(0x46583345, 0x66666563, 0x74303032, 0xA1B2C3D4), kVstAudioEffectClass,
            "Fixture Effect \xF0\x9F\x8E\xB9", kDistributable | kSimpleModeSupported, "Fx|Delay|Stereo",
            "Effect Maker", "2.0.1", "VST 3.6.14", 1,
            {{kAudio, kInput, 1, kMain, kDefaultActive | kControlVoltage, "CV In"},
             {kAudio, kInput, 2, kMain, kDefaultActive, "In"},
             {kAudio, kInput, 1, kAux, 0, "Side Chain"},
             {kAudio, kOutput, 2, kMain, kDefaultActive, "Out"},
             {kAudio, kOutput, 1, kAux, kControlVoltage, "CV Out"},
             {kEvent, kOutput, 16, kMain, kDefaultActive, "MIDI Out"}},
            EBehaviour::Answers, EInfo::Every, false};
}

SClass Controller() {
    return {ComCompatibleUid(0x46583343, 0x6F6E7472, 0x6F6C6C65, 0x72303033), kVstComponentControllerClass,
            "Fixture Controller", 0, "", "", "1.2.0", "VST 3.7.9", PClassInfo::kManyInstances, {},
            EBehaviour::Answers, EInfo::Every, false};
}

SClass Failing(uint32_t number, const char* name, EBehaviour behaviour, EInfo info) {
    SClass failing = Effect();
    failing.cid = ComCompatibleUid(0x46583346, 0x61696C73, number, 0);
    failing.name = name;
    failing.behaviour = behaviour;
    failing.info = info;
    return failing;
}

std::vector<SClass> Classes() {
    switch (kClassSet) {
        case EClassSet::Standard: return {Instrument(), Effect(), Controller()};
        case EClassSet::Unterminated: return {Instrument(), Controller()};
        case EClassSet::Failing:
            return {Failing(1, "Fixture Not Created", EBehaviour::NotCreated, EInfo::Every),
                    Failing(2, "Fixture Null Object", EBehaviour::CreatedNull, EInfo::Every),
                    Failing(3, "Fixture Not Initialised", EBehaviour::InitializeFails, EInfo::Every),
                    Failing(4, "Fixture Refuses A Bus", EBehaviour::RefusesSecondOutput, EInfo::Every),
                    Failing(5, "Fixture Many Buses", EBehaviour::ManyBuses, EInfo::Every),
                    Failing(6, "Fixture Older Info", EBehaviour::Answers, EInfo::NoUnicode),
                    Failing(7, "Fixture No Info", EBehaviour::Answers, EInfo::None)};
        case EClassSet::Counted:
        case EClassSet::None: break;
    }
    return {};
}

const std::vector<SClass>& FixtureClasses() {
    static const std::vector<SClass> classes = Classes();
    return classes;
}

int32_t ClassCount() {
    if (kClassSet == EClassSet::Counted) {
        return kCountedClasses;
    }
    return static_cast<int32_t>(FixtureClasses().size());
}

// The counted classes are controllers named by their index.
SClass CountedClass(int32_t index) {
    SClass counted = Controller();
    counted.cid = ComCompatibleUid(0x46583343, 0x6F756E74, static_cast<uint32_t>(index), 0);
    static std::string name;
    name = "Class " + std::to_string(index);
    counted.name = name.c_str();
    return counted;
}

bool FindClass(int32_t index, SClass& found) {
    if (kClassSet == EClassSet::Counted) {
        if (index < 0 || index >= kCountedClasses) {
            return false;
        }
        found = CountedClass(index);
        return true;
    }
    const std::vector<SClass>& classes = FixtureClasses();
    if (index < 0 || static_cast<size_t>(index) >= classes.size()) {
        return false;
    }
    found = classes[static_cast<size_t>(index)];
    return true;
}

void Fault(EFault where) {
    if (kFault != where) {
        return;
    }
    if (where == EFault::OverflowInExitDll) {
        CommitFault(OverflowStack, kFaultOnThread);
    } else if (where == EFault::RaiseInRelease) {
        CommitFault(RaiseFixtureException, kFaultOnThread);
    } else {
        CommitFault(CauseAccessViolation, kFaultOnThread);
    }
}

std::string Hex(tresult result) {
    char digits[9];
    wsprintfA(digits, "%08X", static_cast<unsigned>(result));
    return digits;
}

template <size_t TSize>
void CopyText(char (&field)[TSize], const char* text) {
    std::memset(field, 0, TSize);
    std::memcpy(field, text, strnlen(text, TSize));
}

template <size_t TSize>
void CopyText(char16_t (&field)[TSize], const char* text) {
    std::memset(field, 0, sizeof(field));
    MultiByteToWideChar(CP_UTF8, 0, text, -1, reinterpret_cast<wchar_t*>(field), static_cast<int>(TSize));
}

// Fills the whole field, without a terminating zero.
template <typename TUnit, size_t TSize>
void Fill(TUnit (&field)[TSize], TUnit unit) {
    for (TUnit& each : field) {
        each = unit;
    }
}

std::string Utf8(const char16_t* text) {
    char bytes[512] = {};
    WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<const wchar_t*>(text), -1, bytes, sizeof(bytes) - 1, nullptr,
                        nullptr);
    return bytes;
}

// Its texts as the unterminated set gives them: every field full, with a cut
// surrogate pair and a byte that is no UTF-8 at their ends.
void MakeUnterminated(PClassInfoW& info, int32_t index) {
    if (index == 1) {
        Fill(info.category, 'C');
        return;
    }
    Fill(info.name, u'N');
    info.name[PClassInfo::kNameSize - 1] = 0xD83C;
    const char prefix[] = "Instrument|";
    Fill(info.subCategories, 'S');
    std::memcpy(info.subCategories, prefix, sizeof(prefix) - 1);
    info.subCategories[PClassInfo2::kSubCategoriesSize - 1] = '\xFF';
    Fill(info.vendor, u'V');
    Fill(info.version, u'9');
    Fill(info.sdkVersion, u'K');
}

class CComponent final : public IComponent {
public:
    explicit CComponent(const SClass& description) : m_class(description) {}

    tresult VST3_CALL queryInterface(const TUID, void** object) override {
        RecordCall("component queryInterface");
        *object = nullptr;
        return kNoInterface;
    }
    uint32_t VST3_CALL addRef() override { return ++m_references; }
    uint32_t VST3_CALL release() override {
        RecordCall("component release");
        if (m_index == 1) {
            Fault(EFault::RaiseInRelease);
        }
        const uint32_t left = --m_references;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    tresult VST3_CALL initialize(FUnknown* context) override {
        RecordCall("component initialize " + std::string(m_class.name));
        if (m_index == 0) {
            Fault(EFault::CrashInInitialize);
        }
        if (m_class.behaviour == EBehaviour::InitializeFails) {
            return kResultFalse;
        }
        if (m_class.talksToHost && context) {
            TalkToHost(context);
        }
        return kResultOk;
    }
    tresult VST3_CALL terminate() override {
        RecordCall("component terminate");
        if (m_index == 0) {
            Fault(EFault::CrashInTerminate);
        }
        return kResultOk;
    }

    tresult VST3_CALL getControllerClassId(TUID) override { return kNotImplemented; }
    tresult VST3_CALL setIoMode(IoMode) override { return kNotImplemented; }

    int32_t VST3_CALL getBusCount(MediaType type, BusDirection direction) override {
        RecordCall("component getBusCount " + std::to_string(type) + " " + std::to_string(direction));
        if (m_class.behaviour == EBehaviour::ManyBuses) {
            return kManyBuses;
        }
        int32_t count = 0;
        for (const SBus& bus : m_class.buses) {
            count += bus.type == type && bus.direction == direction ? 1 : 0;
        }
        return count;
    }

    tresult VST3_CALL getBusInfo(MediaType type, BusDirection direction, int32_t index, BusInfo& info) override {
        RecordCall("component getBusInfo " + std::to_string(type) + " " + std::to_string(direction) + " " +
                   std::to_string(index));
        if (m_index == 0 && type == kAudio && direction == kOutput) {
            Fault(EFault::CrashInBusInfo);
        }
        if (m_class.behaviour == EBehaviour::RefusesSecondOutput && type == kAudio && direction == kOutput &&
            index == 1) {
            return kInvalidArgument;
        }
        if (m_class.behaviour == EBehaviour::ManyBuses) {
            const SBus many = {type, direction, 2, index == 0 ? kMain : kAux, 0, "Many"};
            return Describe(many, info);
        }
        int32_t seen = 0;
        for (const SBus& bus : m_class.buses) {
            if (bus.type == type && bus.direction == direction && seen++ == index) {
                return Describe(bus, info);
            }
        }
        return kInvalidArgument;
    }

    tresult VST3_CALL getRoutingInfo(void*, void*) override { return kNotImplemented; }
    tresult VST3_CALL activateBus(MediaType, BusDirection, int32_t, TBool) override { return kNotImplemented; }
    tresult VST3_CALL setActive(TBool) override { return kNotImplemented; }
    tresult VST3_CALL setState(FUnknown*) override { return kNotImplemented; }
    tresult VST3_CALL getState(FUnknown*) override { return kNotImplemented; }

    void SetIndex(int32_t index) { m_index = index; }

private:
    static tresult Describe(const SBus& bus, BusInfo& info) {
        std::memset(&info, 0, sizeof(info));
        info.mediaType = bus.type;
        info.direction = bus.direction;
        info.channelCount = bus.channels;
        CopyText(info.name, bus.name);
        if (kClassSet == EClassSet::Unterminated) {
            Fill(info.name, u'B');
        }
        info.busType = bus.busType;
        info.flags = bus.flags;
        return kResultOk;
    }

    // What real modules do with the context: ask for the host application,
    // its name, an interface it may not have and an object it may not make,
    // and keep one reference to it for as long as they like.
    void TalkToHost(FUnknown* context) {
        IHostApplication* host = nullptr;
        tresult result = context->queryInterface(kIHostApplicationIid.bytes, reinterpret_cast<void**>(&host));
        RecordCall("host queryInterface IHostApplication " + Hex(result));
        if (result != kResultOk || !host) {
            return;
        }
        String128 name = {};
        result = host->getName(name);
        RecordCall("host getName " + Hex(result) + " " + Utf8(name));
        void* other = nullptr;
        const SUid unknownInterface = ComCompatibleUid(0x12345678, 0x9ABCDEF0, 0x0FEDCBA9, 0x87654321);
        result = context->queryInterface(unknownInterface.bytes, &other);
        RecordCall("host queryInterface unknown " + Hex(result) + (other ? " object" : " null"));
        TUID cid = {};
        TUID iid = {};
        std::memcpy(cid, m_class.cid.bytes, sizeof(cid));
        std::memcpy(iid, kIComponentIid.bytes, sizeof(iid));
        result = host->createInstance(cid, iid, &other);
        RecordCall("host createInstance " + Hex(result) + (other ? " object" : " null"));
        host->release();
        context->addRef();
    }

    SClass m_class;
    int32_t m_index = -1;
    uint32_t m_references = 1;
};

// The second and the Unicode class info: the same texts, 8-bit or 16-bit.
template <typename TInfo>
void Describe(const SClass& found, TInfo& info) {
    std::memset(&info, 0, sizeof(info));
    std::memcpy(info.cid, found.cid.bytes, sizeof(TUID));
    info.cardinality = found.cardinality;
    CopyText(info.category, found.category);
    CopyText(info.name, found.name);
    info.classFlags = found.classFlags;
    CopyText(info.subCategories, found.subCategories);
    CopyText(info.vendor, found.vendor);
    CopyText(info.version, found.version);
    CopyText(info.sdkVersion, found.sdkVersion);
}

class CFactory : public IPluginFactory3 {
public:
    tresult VST3_CALL queryInterface(const TUID iid, void** object) override {
        const struct {
            const SUid& iid;
            const char* name;
            int version;
        } interfaces[] = {{kFUnknownIid, "FUnknown", 1},
                          {kIPluginFactoryIid, "IPluginFactory", 1},
                          {kIPluginFactory2Iid, "IPluginFactory2", 2},
                          {kIPluginFactory3Iid, "IPluginFactory3", 3}};
        for (const auto& answer : interfaces) {
            if (std::memcmp(iid, answer.iid.bytes, sizeof(TUID)) == 0) {
                RecordCall(std::string("factory queryInterface ") + answer.name);
                if (answer.version > kFactoryVersion) {
                    break;
                }
                ++m_references;
                *object = static_cast<IPluginFactory3*>(this);
                return kResultOk;
            }
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32_t VST3_CALL addRef() override { return ++m_references; }
    uint32_t VST3_CALL release() override {
        const uint32_t left = --m_references;
        RecordCall("factory release, " + std::to_string(left) + " left");
        return left;
    }

    tresult VST3_CALL getFactoryInfo(PFactoryInfo* info) override {
        RecordCall("factory getFactoryInfo");
        std::memset(info, 0, sizeof(*info));
        if (kClassSet == EClassSet::Unterminated) {
            Fill(info->vendor, 'V');
            Fill(info->url, 'U');
            Fill(info->email, 'E');
        } else {
            CopyText(info->vendor, "Fixture Vendor");
            CopyText(info->url, "https://fixture.example/vst3");
            CopyText(info->email, "mailto:fixture@example.com");
        }
        info->flags = kFactoryVersion == 3 ? PFactoryInfo::kUnicode : PFactoryInfo::kNoFlags;
        return kResultOk;
    }

    int32_t VST3_CALL countClasses() override {
        RecordCall("factory countClasses");
        return ClassCount();
    }

    tresult VST3_CALL getClassInfo(int32_t index, PClassInfo* info) override {
        RecordCall("factory getClassInfo " + std::to_string(index));
        SClass found;
        if (!FindClass(index, found) || found.info == EInfo::None) {
            return kInvalidArgument;
        }
        std::memset(info, 0, sizeof(*info));
        std::memcpy(info->cid, found.cid.bytes, sizeof(TUID));
        info->cardinality = found.cardinality;
        CopyText(info->category, found.category);
        CopyText(info->name, found.name);
        return kResultOk;
    }

    tresult VST3_CALL createInstance(FIDString cid, FIDString iid, void** object) override {
        *object = nullptr;
        for (int32_t index = 0; index < ClassCount(); ++index) {
            SClass found;
            if (!FindClass(index, found) || std::memcmp(cid, found.cid.bytes, sizeof(TUID)) != 0) {
                continue;
            }
            const bool component = std::memcmp(iid, kIComponentIid.bytes, sizeof(TUID)) == 0;
            RecordCall("factory createInstance " + std::to_string(index) + (component ? " IComponent" : " other"));
            if (index == 1) {
                Fault(EFault::CrashInCreateInstance);
            }
            if (!component || found.behaviour == EBehaviour::NotCreated) {
                return kNoInterface;
            }
            if (found.behaviour == EBehaviour::CreatedNull) {
                return kResultOk;
            }
            CComponent* created = new CComponent(found);
            created->SetIndex(index);
            *object = static_cast<IComponent*>(created);
            return kResultOk;
        }
        RecordCall("factory createInstance unknown");
        return kInvalidArgument;
    }

    tresult VST3_CALL getClassInfo2(int32_t index, PClassInfo2* info) override {
        RecordCall("factory getClassInfo2 " + std::to_string(index));
        SClass found;
        if (kFactoryVersion < 2 || !FindClass(index, found) || found.info == EInfo::None) {
            return kInvalidArgument;
        }
        Describe(found, *info);
        return kResultOk;
    }

    tresult VST3_CALL getClassInfoUnicode(int32_t index, PClassInfoW* info) override {
        RecordCall("factory getClassInfoUnicode " + std::to_string(index));
        if (index == 1) {
            Fault(EFault::CrashInClassInfo);
        }
        SClass found;
        if (kFactoryVersion < 3 || !FindClass(index, found) || found.info != EInfo::Every) {
            return kResultFalse;
        }
        Describe(found, *info);
        if (kClassSet == EClassSet::Unterminated) {
            MakeUnterminated(*info, index);
        }
        return kResultOk;
    }

    tresult VST3_CALL setHostContext(FUnknown* context) override {
        RecordCall(std::string("factory setHostContext") + (context ? "" : " null"));
        return kResultOk;
    }

private:
    uint32_t m_references = 0;
};

CFactory g_factory;

}  // namespace

extern "C" uint8_t VST3_CALL InitDll() {
    RecordCall("InitDll");
    Fault(EFault::CrashInInitDll);
    return kInitDll == EInitDll::Agrees;
}

extern "C" uint8_t VST3_CALL ExitDll() {
    RecordCall("ExitDll");
    Fault(EFault::OverflowInExitDll);
    return 1;
}

extern "C" IPluginFactory* VST3_CALL GetPluginFactory() {
    RecordCall("GetPluginFactory");
    if (kFactory == EFactory::Null) {
        return nullptr;
    }
    g_factory.addRef();
    return &g_factory;
}
