#pragma once

// What one VST3 chaos module does, drawn from its seed. The module reads the
// seed from its own file name (chaos-<seed>.vst3) and acts out the plan; the
// test draws the same plan and knows what the server must answer.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "scan/vst3.h"
#include "tests/robustness/chaos_plan.h"

// Which exports the module has; each is its own build of the module.
enum class EChaosVst3Exports { All, FactoryOnly, NoFactory };

// The places where the module is called, each counted from 0 in its order.
enum class EChaosVst3Point {
    InitDll,
    GetPluginFactory,
    FactoryInfo,
    QueryInterface,  // of the factory
    SetHostContext,
    CountClasses,
    ClassInfo,  // any of the three versions
    CreateInstance,
    Initialize,
    BusCount,
    BusInfo,
    Terminate,
    ComponentRelease,
    FactoryRelease,  // of any factory version
    ExitDll,
    Count,
};

// Whether a fault at the point is one the server swallows (when it happens
// on the calling thread): the clean-up calls.
bool IsCleanUpPoint(EChaosVst3Point point);

// How the factory answers queryInterface for a version it has.
enum class EChaosQueryAnswer { Object, FailsWithObject, SucceedsWithoutObject };

struct SChaosVst3Bus {
    Vst3::tresult result = Vst3::kResultOk;
    int32_t channels = 0;
    int32_t busType = 0;
    uint32_t flags = 0;
};

// Fixed-size texts hold exactly their array's bytes or units: a zero
// somewhere, or none at all.
struct SChaosVst3Class {
    Vst3::SUid cid = {};
    int32_t cardinality = 0;
    std::string category;  // 32 bytes
    std::string name8;     // 64 bytes, for the first two info versions
    std::u16string name16;  // 64 units, for the Unicode info
    uint32_t classFlags = 0;
    std::string subCategories;  // 128 bytes
    std::string vendor8, version8, sdkVersion8;  // 64 bytes each
    std::u16string vendor16, version16, sdkVersion16;  // 64 units each
    bool answersUnicode = true;
    bool answersSecond = true;
    bool answersFirst = true;
    Vst3::tresult createResult = Vst3::kResultOk;
    bool createsObject = true;
    Vst3::tresult initializeResult = Vst3::kResultOk;
    int32_t busCounts[2][2] = {};  // [media type][direction], as getBusCount answers
    std::vector<SChaosVst3Bus> buses[2][2];  // the buses the server may ask for
};

// A call the module makes on the host context it is given.
enum class EChaosHostCall { QueryHost, QueryOther, QueryNull, GetName, CreateInstance, AddRef, Release };

struct SChaosVst3Plan {
    uint32_t seed = 0;
    EChaosVst3Exports exports = EChaosVst3Exports::All;
    bool initAgrees = true;
    bool factoryGiven = true;
    int factoryVersion = 3;
    EChaosQueryAnswer queryAnswer = EChaosQueryAnswer::Object;
    std::string vendor;  // 64 bytes
    std::string url;     // 256 bytes
    std::string email;   // 128 bytes
    int32_t flags = 0;
    int32_t classCount = 0;  // what countClasses answers; classes past `classes` have no info
    std::vector<SChaosVst3Class> classes;
    // The crash (its kind, thread and code), at the crashCall-th call of crashPoint.
    SChaosCrashManner crash;
    EChaosVst3Point crashPoint = EChaosVst3Point::InitDll;
    int crashCall = 0;
    // Made in setHostContext and in each initialize, with the ids they ask for.
    std::vector<std::pair<EChaosHostCall, Vst3::SUid>> hostCalls;
};

SChaosVst3Plan DrawChaosVst3Plan(uint32_t seed);

// The build that has plan.exports, as a fixture name: "vst3\\chaos_all.vst3" and so on.
const wchar_t* ChaosVst3BuildName(EChaosVst3Exports exports);

// The answers the module gives, from the plan: the server reads them, the
// test reads them the same way.
void FillChaosFactoryInfo(const SChaosVst3Plan& plan, Vst3::PFactoryInfo& info);
void FillChaosClassInfo(const SChaosVst3Class& planned, Vst3::PClassInfo& info);
void FillChaosClassInfo(const SChaosVst3Class& planned, Vst3::PClassInfo2& info);
void FillChaosClassInfo(const SChaosVst3Class& planned, Vst3::PClassInfoW& info);
