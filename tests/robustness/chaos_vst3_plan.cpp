#include "tests/robustness/chaos_vst3_plan.h"

#include <climits>
#include <cstring>

namespace {

// Any bytes of a fixed array: a short text, random bytes with a zero
// somewhere, or the whole array without one.
std::string DrawFixedBytes(CSeededRandom& random, size_t size) {
    std::string bytes(size, '\0');
    const uint32_t shape = random.Below(20);
    const size_t length = shape < 11 ? random.Below(static_cast<uint32_t>(size)) : size;
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = shape < 14 ? static_cast<char>(' ' + random.Below(95)) : static_cast<char>(random.Below(256));
    }
    if (shape >= 11 && shape < 14) {
        bytes[random.Below(static_cast<uint32_t>(size))] = '\0';
    }
    return bytes;
}

// The same for 16-bit units, surrogates among the random ones.
std::u16string DrawFixedUnits(CSeededRandom& random, size_t size) {
    std::u16string units(size, u'\0');
    const uint32_t shape = random.Below(20);
    const size_t length = shape < 11 ? random.Below(static_cast<uint32_t>(size)) : size;
    for (size_t i = 0; i < length; ++i) {
        units[i] = shape < 14 ? static_cast<char16_t>(u' ' + random.Below(95))
                              : static_cast<char16_t>(random.Percent(30) ? 0xD800 + random.Below(0x800)
                                                                          : random.Below(0x10000));
    }
    if (shape >= 11 && shape < 14) {
        units[random.Below(static_cast<uint32_t>(size))] = u'\0';
    }
    return units;
}

std::string Padded(const char* text, size_t size) {
    std::string bytes(size, '\0');
    std::memcpy(&bytes[0], text, std::strlen(text));
    return bytes;
}

std::string DrawCategory(CSeededRandom& random) {
    const uint32_t shape = random.Below(20);
    if (shape < 11) {
        return Padded(Vst3::kVstAudioEffectClass, Vst3::PClassInfo::kCategorySize);
    }
    if (shape < 15) {
        return Padded(Vst3::kVstComponentControllerClass, Vst3::PClassInfo::kCategorySize);
    }
    return DrawFixedBytes(random, Vst3::PClassInfo::kCategorySize);
}

std::string DrawSubCategories(CSeededRandom& random) {
    const char* usual[] = {"Fx", "Instrument", "Instrument|Synth", "Fx|Instrument", "Fx|Delay|Stereo",
                           "||Instrument||", "Spatial|Fx", ""};
    if (random.Percent(60)) {
        return Padded(usual[random.Below(8)], Vst3::PClassInfo2::kSubCategoriesSize);
    }
    std::string bytes = DrawFixedBytes(random, Vst3::PClassInfo2::kSubCategoriesSize);
    for (char& byte : bytes) {
        if (byte != '\0' && random.Percent(10)) {
            byte = '|';
        }
    }
    return bytes;
}

Vst3::tresult DrawFailure(CSeededRandom& random) {
    const Vst3::tresult failures[] = {Vst3::kResultFalse, Vst3::kNoInterface, Vst3::kInvalidArgument,
                                      Vst3::kNotImplemented, Vst3::kInternalError};
    return random.Percent(80) ? failures[random.Below(5)] : static_cast<Vst3::tresult>(random.Next() | 1);
}

int32_t DrawBusCount(CSeededRandom& random) {
    const uint32_t shape = random.Below(40);
    if (shape == 0) {
        return random.Percent(50) ? -1 : INT32_MIN;
    }
    if (shape == 1) {
        return random.Percent(50) ? 65 + static_cast<int32_t>(random.Below(100)) : INT32_MAX;
    }
    const int32_t usual[] = {0, 0, 1, 1, 1, 2, 3};
    return usual[random.Below(7)];
}

SChaosVst3Bus DrawBus(CSeededRandom& random) {
    SChaosVst3Bus bus;
    bus.result = random.Percent(90) ? Vst3::kResultOk : DrawFailure(random);
    bus.channels = random.Number({1, 2, 2, 6, 0, -1});
    bus.busType = random.Number({Vst3::kMain, Vst3::kMain, Vst3::kAux});
    bus.flags = static_cast<uint32_t>(random.Number({0, 1, 1, 2, 3}));
    return bus;
}

SChaosVst3Class DrawClass(CSeededRandom& random) {
    SChaosVst3Class planned;
    for (char& byte : planned.cid.bytes) {
        byte = static_cast<char>(random.Below(256));
    }
    planned.cardinality = random.Number({Vst3::PClassInfo::kManyInstances, 1, 0});
    planned.category = DrawCategory(random);
    planned.name8 = DrawFixedBytes(random, Vst3::PClassInfo::kNameSize);
    planned.name16 = DrawFixedUnits(random, Vst3::PClassInfo::kNameSize);
    planned.classFlags = static_cast<uint32_t>(random.Number({0, 1, 3}));
    planned.subCategories = DrawSubCategories(random);
    planned.vendor8 = DrawFixedBytes(random, Vst3::PClassInfo2::kVendorSize);
    planned.version8 = DrawFixedBytes(random, Vst3::PClassInfo2::kVersionSize);
    planned.sdkVersion8 = DrawFixedBytes(random, Vst3::PClassInfo2::kVersionSize);
    planned.vendor16 = DrawFixedUnits(random, Vst3::PClassInfo2::kVendorSize);
    planned.version16 = DrawFixedUnits(random, Vst3::PClassInfo2::kVersionSize);
    planned.sdkVersion16 = DrawFixedUnits(random, Vst3::PClassInfo2::kVersionSize);
    planned.answersUnicode = random.Percent(90);
    planned.answersSecond = random.Percent(90);
    planned.answersFirst = random.Percent(90);
    const uint32_t creation = random.Below(20);
    planned.createResult = creation < 17 ? Vst3::kResultOk : DrawFailure(random);
    planned.createsObject = creation < 16;
    planned.initializeResult = random.Percent(90) ? Vst3::kResultOk : DrawFailure(random);
    for (int type = 0; type < 2; ++type) {
        for (int direction = 0; direction < 2; ++direction) {
            const int32_t count = DrawBusCount(random);
            planned.busCounts[type][direction] = count;
            const int32_t asked = count < 0 ? 0 : count > 64 ? 64 : count;
            for (int32_t i = 0; i < asked; ++i) {
                planned.buses[type][direction].push_back(DrawBus(random));
            }
        }
    }
    return planned;
}

void DrawClasses(CSeededRandom& random, SChaosVst3Plan& plan) {
    const uint32_t classes = random.Percent(10) ? 0 : 1 + random.Below(5);
    for (uint32_t i = 0; i < classes; ++i) {
        plan.classes.push_back(DrawClass(random));
    }
    const uint32_t shape = random.Below(100);
    const int32_t planned = static_cast<int32_t>(classes);
    plan.classCount = shape < 84   ? planned
                      : shape < 92 ? planned + 1 + static_cast<int32_t>(random.Below(3))
                      : shape < 95 ? -1 - static_cast<int32_t>(random.Below(3))
                      : shape < 99 ? 0
                                   : INT32_MAX;
}

// The points that are called more than once get a call number.
void DrawCrash(CSeededRandom& random, SChaosVst3Plan& plan) {
    if (random.Percent(60)) {
        return;
    }
    SChaosCrashManner& crash = plan.crash;
    crash.kind = static_cast<EChaosCrash>(1 + random.Below(4));
    plan.crashPoint = static_cast<EChaosVst3Point>(random.Below(static_cast<uint32_t>(EChaosVst3Point::Count)));
    switch (plan.crashPoint) {
        case EChaosVst3Point::QueryInterface: plan.crashCall = static_cast<int>(random.Below(2)); break;
        case EChaosVst3Point::ClassInfo:
        case EChaosVst3Point::BusInfo: plan.crashCall = static_cast<int>(random.Below(8)); break;
        case EChaosVst3Point::CreateInstance:
        case EChaosVst3Point::Initialize:
        case EChaosVst3Point::BusCount:
        case EChaosVst3Point::Terminate:
        case EChaosVst3Point::ComponentRelease:
        case EChaosVst3Point::FactoryRelease: plan.crashCall = static_cast<int>(random.Below(4)); break;
        default: plan.crashCall = 0; break;
    }
    DrawChaosCrashManner(random, crash);
}

void DrawHostCalls(CSeededRandom& random, SChaosVst3Plan& plan) {
    if (random.Percent(50)) {
        return;
    }
    const uint32_t count = 1 + random.Below(5);
    for (uint32_t i = 0; i < count; ++i) {
        Vst3::SUid asked = {};
        for (char& byte : asked.bytes) {
            byte = static_cast<char>(random.Below(256));
        }
        plan.hostCalls.emplace_back(static_cast<EChaosHostCall>(random.Below(7)), asked);
    }
}

template <size_t TSize>
void CopyBytes(char (&field)[TSize], const std::string& bytes) {
    std::memcpy(field, bytes.data(), TSize);
}

template <size_t TSize>
void CopyUnits(char16_t (&field)[TSize], const std::u16string& units) {
    std::memcpy(field, units.data(), TSize * sizeof(char16_t));
}

template <typename TInfo>
void FillFirstVersion(const SChaosVst3Class& planned, TInfo& info) {
    std::memcpy(info.cid, planned.cid.bytes, sizeof(info.cid));
    info.cardinality = planned.cardinality;
    CopyBytes(info.category, planned.category);
}

}  // namespace

bool IsCleanUpPoint(EChaosVst3Point point) {
    return point == EChaosVst3Point::Terminate || point == EChaosVst3Point::ComponentRelease ||
           point == EChaosVst3Point::FactoryRelease || point == EChaosVst3Point::ExitDll;
}

SChaosVst3Plan DrawChaosVst3Plan(uint32_t seed) {
    CSeededRandom random(seed ^ 0x56535433u);
    SChaosVst3Plan plan;
    plan.seed = seed;
    const uint32_t exports = random.Below(20);
    plan.exports = exports < 14   ? EChaosVst3Exports::All
                   : exports < 18 ? EChaosVst3Exports::FactoryOnly
                                  : EChaosVst3Exports::NoFactory;
    plan.initAgrees = random.Percent(92);
    plan.factoryGiven = random.Percent(93);
    const uint32_t version = random.Below(20);
    plan.factoryVersion = version < 3 ? 1 : version < 6 ? 2 : 3;
    const uint32_t query = random.Below(20);
    plan.queryAnswer = query < 17   ? EChaosQueryAnswer::Object
                       : query < 19 ? EChaosQueryAnswer::FailsWithObject
                                    : EChaosQueryAnswer::SucceedsWithoutObject;
    plan.vendor = DrawFixedBytes(random, Vst3::PFactoryInfo::kNameSize);
    plan.url = DrawFixedBytes(random, Vst3::PFactoryInfo::kURLSize);
    plan.email = DrawFixedBytes(random, Vst3::PFactoryInfo::kEmailSize);
    plan.flags = random.Number({Vst3::PFactoryInfo::kUnicode, 0, 1});
    DrawClasses(random, plan);
    DrawCrash(random, plan);
    DrawHostCalls(random, plan);
    return plan;
}

const wchar_t* ChaosVst3BuildName(EChaosVst3Exports exports) {
    switch (exports) {
        case EChaosVst3Exports::All: return L"vst3\\chaos_all.vst3";
        case EChaosVst3Exports::FactoryOnly: return L"vst3\\chaos_factory.vst3";
        case EChaosVst3Exports::NoFactory: return L"vst3\\chaos_no_factory.vst3";
    }
    return L"";
}

void FillChaosFactoryInfo(const SChaosVst3Plan& plan, Vst3::PFactoryInfo& info) {
    CopyBytes(info.vendor, plan.vendor);
    CopyBytes(info.url, plan.url);
    CopyBytes(info.email, plan.email);
    info.flags = plan.flags;
}

void FillChaosClassInfo(const SChaosVst3Class& planned, Vst3::PClassInfo& info) {
    FillFirstVersion(planned, info);
    CopyBytes(info.name, planned.name8);
}

void FillChaosClassInfo(const SChaosVst3Class& planned, Vst3::PClassInfo2& info) {
    FillFirstVersion(planned, info);
    CopyBytes(info.name, planned.name8);
    info.classFlags = planned.classFlags;
    CopyBytes(info.subCategories, planned.subCategories);
    CopyBytes(info.vendor, planned.vendor8);
    CopyBytes(info.version, planned.version8);
    CopyBytes(info.sdkVersion, planned.sdkVersion8);
}

void FillChaosClassInfo(const SChaosVst3Class& planned, Vst3::PClassInfoW& info) {
    FillFirstVersion(planned, info);
    CopyUnits(info.name, planned.name16);
    info.classFlags = planned.classFlags;
    CopyBytes(info.subCategories, planned.subCategories);
    CopyUnits(info.vendor, planned.vendor16);
    CopyUnits(info.version, planned.version16);
    CopyUnits(info.sdkVersion, planned.sdkVersion16);
}
