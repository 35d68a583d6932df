// The VST3 pieces that need no module: the interface ids' layout, class texts
// read from fixed arrays, the host application's answers and the bundle's
// binary.
#include <windows.h>

#include <objbase.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "scan/vst3.h"
#include "scan/vst3/vst3_bundle.h"
#include "scan/vst3/vst3_class_texts.h"
#include "scan/vst3/vst3_host_application.h"
#include "scan/vst3/vst3_report.h"
#include "server/platform.h"
#include "tests/scan_units/channel_capture.h"
#include "tests/support/remove_folder.h"
#include "tests/support/test_paths.h"

namespace {

std::string Narrow(const Simple::CStringW& text) {
    std::string narrow;
    for (const wchar_t* unit = text.GetString(); unit && *unit; ++unit) {
        narrow += *unit < 0x80 ? static_cast<char>(*unit) : '?';
    }
    return narrow;
}

// Each id as Windows itself lays out the GUID of its registry text.
TEST(Vst3Ids, LaidOutAsComLaysOutTheirGuids) {
    const struct {
        const Vst3::SUid& uid;
        const wchar_t* guid;
    } ids[] = {
        {Vst3::kFUnknownIid, L"{00000000-0000-0000-C000-000000000046}"},
        {Vst3::kIPluginBaseIid, L"{22888DDB-156E-45AE-8358-B34808190625}"},
        {Vst3::kIPluginFactoryIid, L"{7A4D811C-5211-4A1F-AED9-D2EE0B43BF9F}"},
        {Vst3::kIPluginFactory2Iid, L"{0007B650-F24B-4C0B-A464-EDB9F00B2ABB}"},
        {Vst3::kIPluginFactory3Iid, L"{4555A2AB-C123-4E57-9B12-291036878931}"},
        {Vst3::kIComponentIid, L"{E831FF31-F2D5-4301-928E-BBEE25697802}"},
        {Vst3::kIHostApplicationIid, L"{58E595CC-DB2D-4969-8B6A-AF8C36A664E5}"},
    };
    for (const auto& id : ids) {
        GUID guid;
        ASSERT_EQ(S_OK, IIDFromString(id.guid, &guid));
        EXPECT_EQ(0, std::memcmp(&guid, id.uid.bytes, 16)) << Narrow(id.guid);
    }
    EXPECT_EQ("31FF31E8D5F20143928EBBEE25697802", Narrow(UidToText(Vst3::kIComponentIid.bytes)));
}

template <size_t TSize>
void Put(char (&field)[TSize], const char* bytes, size_t count) {
    std::memset(field, 0, TSize);
    std::memcpy(field, bytes, count);
}

std::string SubCategories(const CVst3ClassInfo& info) {
    std::string joined;
    for (int i = 0; i < info.subCategoryCount; ++i) {
        joined += (i > 0 ? "," : "") + Narrow(info.subCategories[i]);
    }
    return joined;
}

TEST(Vst3ClassTexts, SubCategoriesSplitAndTheInstrumentAmongThem) {
    const struct {
        const char* text;
        const char* parts;
        bool instrument;
    } cases[] = {
        {"Instrument", "Instrument", true},
        {"Instrument|Synth|Sampler", "Instrument,Synth,Sampler", true},
        {"Fx|Instrument", "Fx,Instrument", true},  // an effect that loads as an instrument too
        {"Fx|InstrumentExternal", "Fx,InstrumentExternal", false},
        {"Fx||Delay|", "Fx,Delay", false},
        {"instrument", "instrument", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        Vst3::PClassInfo2 answer;
        std::memset(&answer, 0, sizeof(answer));
        Put(answer.category, "Audio Module Class", 18);
        Put(answer.subCategories, c.text, std::strlen(c.text));
        CVst3ClassInfo info;
        FillClassInfo(answer, info);
        EXPECT_EQ(c.parts, SubCategories(info)) << c.text;
        EXPECT_EQ(c.instrument, info.instrument) << c.text;
        EXPECT_TRUE(info.audioModule);
    }
}

TEST(Vst3ClassTexts, FullArraysAreReadToTheirSizeAndNoFurther) {
    Vst3::PClassInfoW answer;
    std::memset(&answer, 'x', sizeof(answer));
    std::memcpy(answer.category, "Audio Module ClassXXXXXXXXXXXXXX", 32);
    for (char16_t& unit : answer.name) {
        unit = u'n';
    }
    std::memset(answer.subCategories, '|', sizeof(answer.subCategories));
    CVst3ClassInfo info;
    FillClassInfo(answer, info);
    EXPECT_EQ("Audio Module ClassXXXXXXXXXXXXXX", Narrow(info.category));
    EXPECT_FALSE(info.audioModule) << "a category that only begins like the audio modules'";
    EXPECT_EQ(std::string(64, 'n'), Narrow(info.name));
    EXPECT_EQ(0, info.subCategoryCount);
    EXPECT_EQ(0x78787878u, info.classFlags);
}

TEST(Vst3HostApplication, AnswersItsNameAndServesNothingElse) {
    CChannelCapture capture;
    ASSERT_TRUE(capture.IsOpen());
    Vst3::FUnknown* context = Vst3HostContext();
    Vst3::IHostApplication* host = nullptr;
    ASSERT_EQ(Vst3::kResultOk,
              context->queryInterface(Vst3::kIHostApplicationIid.bytes, reinterpret_cast<void**>(&host)));
    ASSERT_EQ(static_cast<Vst3::IHostApplication*>(static_cast<void*>(context)), host);
    Vst3::String128 name;
    std::memset(name, 0xFF, sizeof(name));
    EXPECT_EQ(Vst3::kResultOk, host->getName(name));
    EXPECT_EQ(0, std::memcmp(u"Devoradir", name, sizeof(u"Devoradir")));
    EXPECT_EQ(0xFFFF, name[10]) << "nothing written behind the name's zero";

    void* object = &name;
    EXPECT_EQ(Vst3::kNoInterface, context->queryInterface(Vst3::kIComponentIid.bytes, &object));
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(Vst3::kInvalidArgument, context->queryInterface(nullptr, &object));
    object = &name;
    Vst3::TUID cid = {};
    Vst3::TUID iid = {};
    EXPECT_EQ(Vst3::kResultFalse, host->createInstance(cid, iid, &object));
    EXPECT_EQ(nullptr, object);
    // However often a module releases it, the object stays.
    for (int i = 0; i < 5; ++i) {
        EXPECT_GE(host->release(), 1u);
    }
    EXPECT_GE(host->addRef(), 2u);
    EXPECT_EQ(
        "info:Host callback: IHostApplication::queryInterface(IHostApplication)\n"
        "info:Host callback: IHostApplication::getName()\n"
        "warn:Host callback: IHostApplication::queryInterface(31FF31E8D5F20143928EBBEE25697802) not served\n"
        "warn:Host callback: IHostApplication::queryInterface(null) not served\n"
        "warn:Host callback: IHostApplication::createInstance(00000000000000000000000000000000, "
        "00000000000000000000000000000000) not served\n" +
            [] {
                std::string lines;
                for (int i = 0; i < 5; ++i) {
                    lines += "info:Host callback: IHostApplication::release()\n";
                }
                return lines;
            }() +
            "info:Host callback: IHostApplication::addRef()\n",
        capture.Take());
    host->release();
}

void MakeFile(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    CloseHandle(file);
}

TEST(Vst3Bundle, TheBinaryForThisMachineOrTheFolderLookedIn) {
    CChannelCapture capture;
    const std::wstring root = MakeTemporaryFolder();
    const std::wstring bundle = root + L"\\Demo.vst3";
    const std::wstring own = bundle + L"\\Contents\\" + kVst3BinaryFolder;
    ASSERT_TRUE(CreateDirectoryW(bundle.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((bundle + L"\\Contents").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(own.c_str(), nullptr));

    Simple::CStringW binary;
    Simple::CStringW error;
    EXPECT_FALSE(ResolveVst3Binary(bundle.c_str(), binary, error));
    EXPECT_TRUE(binary.IsEmpty());
    EXPECT_EQ(L"Bundle has no " + std::wstring(kVst3BinaryFolder) + L" binary: no file 'Demo.vst3' in '" + own + L"'",
              std::wstring(error.GetString()));

    // A folder of the binary's name is no binary.
    ASSERT_TRUE(CreateDirectoryW((own + L"\\Demo.vst3").c_str(), nullptr));
    EXPECT_FALSE(ResolveVst3Binary(bundle.c_str(), binary, error));
    RemoveDirectoryW((own + L"\\Demo.vst3").c_str());

    MakeFile(own + L"\\Demo.vst3");
    error = L"";
    EXPECT_TRUE(ResolveVst3Binary(bundle.c_str(), binary, error));
    EXPECT_EQ(own + L"\\Demo.vst3", std::wstring(binary.GetString()));
    EXPECT_TRUE(error.IsEmpty());
    EXPECT_EQ("info:Bundle: using its " + Narrow(kVst3BinaryFolder) + " binary '" + Narrow((own + L"\\Demo.vst3").c_str()) +
                  "'\n",
              capture.Take());

    // A file, or nothing at all, is the module itself.
    EXPECT_TRUE(ResolveVst3Binary((own + L"\\Demo.vst3").c_str(), binary, error));
    EXPECT_EQ(own + L"\\Demo.vst3", std::wstring(binary.GetString()));
    EXPECT_TRUE(ResolveVst3Binary(L"C:\\nowhere\\Gone.vst3", binary, error));
    EXPECT_STREQ(L"C:\\nowhere\\Gone.vst3", binary.GetString());
    EXPECT_EQ("", capture.Take());
    RemoveFolder(root);
}

}  // namespace
