// The floor the server is measured against: one program, started like the
// server, that makes the system calls a scan cannot do without (start-up and
// splash, library loads, entry point, dispatcher, CLAP and VST3 calls, the
// COM apartment, the readability check of each CLAP text, message pumping, file version
// lookups) and writes the server's channel lines for the benchmark's
// plug-ins, each in one WriteFile and one flush, from a static buffer,
// allocating nothing of its own. It knows only what those plug-ins do: their
// texts need no escaping, they name no sub-plugin twice, and the CLAP module's
// ports are all main ones, so it neither escapes nor checks for duplicates,
// and it reads no CLAP text twice.

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>
#include <gdiplus.h>

#include <cstring>
#include <cwchar>

#include "scan/clap.h"
#include "scan/vst2.h"
#include "scan/vst3.h"

namespace {

HANDLE g_input = nullptr;
HANDLE g_output = nullptr;
CRITICAL_SECTION g_lock;
HWND g_splash = nullptr;
HMODULE g_cached = nullptr;
wchar_t g_cachedPath[1024];
int32_t g_shellId = 0;

// ---- Channel lines, built in one static buffer.

char g_line[2048];
int g_lineLength = 0;

void Put(const char* text) {
    const size_t length = std::strlen(text);
    std::memcpy(g_line + g_lineLength, text, length);
    g_lineLength += static_cast<int>(length);
}

void PutHex(unsigned long long value, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
        g_line[g_lineLength + i] = "0123456789ABCDEF"[value & 0xF];
        value >>= 4;
    }
    g_lineLength += digits;
}

void PutDecimal(int value) {
    char digits[12];
    int count = 0;
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0) {
        g_line[g_lineLength++] = '-';
    }
    while (count) {
        g_line[g_lineLength++] = digits[--count];
    }
}

void Flush() {
    DWORD written = 0;
    WriteFile(g_output, g_line, static_cast<DWORD>(g_lineLength), &written, nullptr);
    FlushFileBuffers(g_output);
    g_lineLength = 0;
}

void Line(const char* level, const char* text) {
    Put(level);
    Put(text);
    Flush();
}

// ---- Start-up: the same system work as the server's.

LONG WINAPI EndOnCrash(EXCEPTION_POINTERS*) {
    TerminateProcess(GetCurrentProcess(), 9);
    return EXCEPTION_EXECUTE_HANDLER;
}

LRESULT CALLBACK SplashProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return message == WM_NCHITTEST ? HTCAPTION : DefWindowProcW(window, message, wParam, lParam);
}

// GDI+ decodes the picture straight into the DIB, premultiplied.
HBITMAP DecodeSplash(HINSTANCE instance) {
    HRSRC resource = FindResourceW(instance, MAKEINTRESOURCEW(101), L"PNG");
    HGLOBAL loaded = resource ? LoadResource(instance, resource) : nullptr;
    const DWORD size = resource ? SizeofResource(instance, resource) : 0;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    HGLOBAL block = bytes ? GlobalAlloc(GMEM_MOVEABLE, size) : nullptr;
    if (!block) {
        return nullptr;
    }
    std::memcpy(GlobalLock(block), bytes, size);
    GlobalUnlock(block);
    IStream* stream = nullptr;
    CreateStreamOnHGlobal(block, TRUE, &stream);
    HBITMAP dib = nullptr;
    {
        Gdiplus::Bitmap decoded(stream);
        const UINT width = decoded.GetWidth();
        const UINT height = decoded.GetHeight();
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = static_cast<LONG>(width);
        info.bmiHeader.biHeight = static_cast<LONG>(height);
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* pixels = nullptr;
        dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
        if (dib && pixels) {
            const Gdiplus::Rect whole(0, 0, static_cast<INT>(width), static_cast<INT>(height));
            Gdiplus::BitmapData target = {};
            target.Width = width;
            target.Height = height;
            target.Stride = -static_cast<INT>(width * 4);
            target.Scan0 = static_cast<BYTE*>(pixels) + (height - 1) * width * 4;
            target.PixelFormat = PixelFormat32bppPARGB;
            decoded.LockBits(&whole, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf,
                             PixelFormat32bppPARGB, &target);
            decoded.UnlockBits(&target);
        }
    }
    stream->Release();
    return dib;
}

void ShowSplash(HINSTANCE instance) {
    HWND placement = GetForegroundWindow();
    HBITMAP picture = DecodeSplash(instance);
    BITMAP facts = {};
    if (!picture || !GetObjectW(picture, sizeof(facts), &facts)) {
        return;
    }
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(placement, MONITOR_DEFAULTTONEAREST), &monitor);
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = SplashProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = L"DevoradirVuziRoduzo";
    RegisterClassW(&windowClass);
    SIZE size = {facts.bmWidth, facts.bmHeight};
    g_splash = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, L"DevoradirVuziRoduzo",
                               L"Devoradir Scan Server", WS_POPUP | WS_VISIBLE,
                               monitor.rcWork.right - size.cx - 10, monitor.rcWork.bottom - size.cy - 10, size.cx,
                               size.cy, GetDesktopWindow(), nullptr, nullptr, nullptr);
    if (!g_splash) {
        return;
    }
    HDC display = CreateDCW(L"display", nullptr, nullptr, nullptr);
    HDC memory = CreateCompatibleDC(display);
    HGDIOBJ previous = SelectObject(memory, picture);
    POINT origin = {0, 0};
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    UpdateLayeredWindow(g_splash, nullptr, nullptr, &size, memory, &origin, 0, &blend, ULW_ALPHA);
    SelectObject(memory, previous);
    DeleteDC(memory);
    DeleteDC(display);
    SetActiveWindow(g_splash);
}

void PumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&message);
    }
}

// ---- One scan.

intptr_t VST_CALL HostCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    if (opcode == audioMasterCurrentId) {
        Line("info:", "Audio master callback: 2 - audioMasterCurrentId\n");
        return g_shellId;
    }
    Line("info:", "Audio master callback: 1 - audioMasterVersion\n");
    return 2400;
}

void FreeCached() {
    Line("info:", "Freeing cached library...\n");
    FreeLibrary(g_cached);
    g_cached = nullptr;
    g_cachedPath[0] = 0;
    Line("info:", "Freed\n");
}

BYTE g_versionBuffer[65536];

void ReadFileVersion(const wchar_t* path) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    void* value = nullptr;
    UINT length = 0;
    if (size && size <= sizeof(g_versionBuffer) && GetFileVersionInfoW(path, handle, size, g_versionBuffer)) {
        VerQueryValueW(g_versionBuffer, L"\\", &value, &length);
    }
}

struct SSubPlugin {
    int32_t id;
    char name[16];
};
SSubPlugin g_subPlugins[20000];
int g_subPluginCount = 0;
char g_texts[3][513];

intptr_t Dispatch(AEffect* effect, int32_t opcode, void* data) {
    return effect->dispatcher(effect, opcode, 0, 0, data, 0.0f);
}

void AskText(AEffect* effect, int32_t opcode, char* text) {
    text[0] = 0;
    Dispatch(effect, opcode, text);
    text[512] = 0;
}

void CanDo(AEffect* effect, const char* ability) {
    char asked[32];
    std::strcpy(asked, ability);
    Dispatch(effect, effCanDo, asked);
}

void EnumerateShell(AEffect* effect) {
    char name[513];
    for (;;) {
        name[0] = 0;
        const int32_t id = static_cast<int32_t>(Dispatch(effect, effShellGetNextPlugin, name));
        if (id == 0) {
            return;
        }
        name[512] = 0;
        Put("info:Found shell: ");
        PutHex(static_cast<uint32_t>(id), 8);
        Put(" - ");
        Put(name);
        Put("\n");
        Flush();
        if (g_subPluginCount < static_cast<int>(sizeof(g_subPlugins) / sizeof(g_subPlugins[0]))) {
            SSubPlugin& entry = g_subPlugins[g_subPluginCount++];
            entry.id = id;
            const size_t length = strnlen(name, sizeof(entry.name) - 1);
            std::memcpy(entry.name, name, length);
            entry.name[length] = 0;
        }
    }
}

int32_t Probe(HMODULE module) {
    Put("info:Looking for entry point in module ");
    PutHex(reinterpret_cast<uintptr_t>(module), 2 * sizeof(void*));
    Put("\n");
    Flush();
    GetProcAddress(module, "JBridgeBootstrap");
    VstPluginEntryProc entry = reinterpret_cast<VstPluginEntryProc>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "VSTPluginMain")));
    Line("info:", "Found VSTPluginMain()\n");
    SetUnhandledExceptionFilter(EndOnCrash);
    Line("info:", "Calling entry point...\n");
    AEffect* effect = entry(HostCallback);
    SetUnhandledExceptionFilter(EndOnCrash);
    SetUnhandledExceptionFilter(EndOnCrash);
    FindResourceW(module, MAKEINTRESOURCEW(165), L"SE1");
    AskText(effect, effGetEffectName, g_texts[0]);
    AskText(effect, effGetVendorString, g_texts[1]);
    AskText(effect, effGetProductString, g_texts[2]);
    const int32_t category = static_cast<int32_t>(Dispatch(effect, effGetPlugCategory, nullptr));
    CanDo(effect, "receiveVstMidiEvent");
    CanDo(effect, "receiveVstEvents");
    CanDo(effect, "sendVstMidiEvent");
    CanDo(effect, "sendVstEvents");
    Dispatch(effect, effGetVendorVersion, nullptr);
    g_subPluginCount = 0;
    if (category == kPlugCategShell) {
        EnumerateShell(effect);
    }
    Line("info:", "Dispatching effClose...\n");
    Dispatch(effect, effClose, nullptr);
    SetUnhandledExceptionFilter(EndOnCrash);
    return category;
}

void ReportText(const char* key, const char* text) {
    Put(">:  \"");
    Put(key);
    Put(text);
    Put("\",\n");
    Flush();
}

void Report(int32_t category) {
    Line(">:", "{\n");
    Put(">:  \"id\":        \"");
    PutHex(0x42656E63, 8);
    Put("\",\n");
    Flush();
    ReportText("name\":      \"", g_texts[0]);
    ReportText("vendor\":    \"", g_texts[1]);
    ReportText("product\":   \"", g_texts[2]);
    ReportText("version\":   \"", "");
    ReportText("error\":     \"", "");
    Line(">:", "  \"numInputs\": 2,\n");
    Line(">:", "  \"numOutputs\":2,\n");
    Line(">:", "  \"wantsMidi\":  false,\n");
    Line(">:", "  \"sendsMidi\": false,\n");
    Line(">:", sizeof(void*) == 8 ? "  \"platform\":  \"x64\",\n" : "  \"platform\":  \"x86\",\n");
    Line(">:", "  \"audio64\":   false,\n");
    Put(">:  \"category\":  ");
    PutDecimal(category);
    Put(",\n");
    Flush();
    Line(">:", "  \"synthEdit\": false,\n");
    if (category == kPlugCategShell) {
        Line(">:", "  \"shells\": {\n");
        for (int i = 0; i < g_subPluginCount; ++i) {
            Put(">:        \"");
            PutHex(static_cast<uint32_t>(g_subPlugins[i].id), 8);
            Put("\": \"");
            Put(g_subPlugins[i].name);
            Put("\",\n");
            Flush();
        }
        Line(">:", "  },\n");
    }
    Line(">:", "}\n");
}

wchar_t g_request[1024];

// What every request starts with: waiting messages served, the request as
// wide text, the first line.
void StartRequest(const char* requestBytes) {
    PumpMessages();
    MultiByteToWideChar(CP_UTF8, 0, requestBytes, -1, g_request, 1024);
    Put("info:Scanning plugin: '");
    Put(requestBytes);
    Put("'\n");
    Flush();
}

// A whole module (CLAP, VST3) is loaded after the cached VST 2.x library is
// freed, with the splash brought forward and waiting messages served.
HMODULE LoadWholeModule() {
    SetUnhandledExceptionFilter(EndOnCrash);
    if (g_cached) {
        FreeCached();
    }
    Line("info:", "Loading library...\n");
    HMODULE module = LoadLibraryExW(g_request, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    SetUnhandledExceptionFilter(EndOnCrash);
    if (g_splash) {
        SetActiveWindow(g_splash);
    }
    PumpMessages();
    return module;
}

// After its probe, a whole module is freed, never kept.
void FreeWholeModule(HMODULE module) {
    SetUnhandledExceptionFilter(EndOnCrash);
    PumpMessages();
    Line("info:", "Freeing library...\n");
    FreeLibrary(module);
    Line("info:", "Finished\n");
}

// Whether the request's path ends in the extension, in any letter case.
bool HasExtension(const char* request, const char* extension) {
    const size_t length = std::strlen(request);
    const size_t extensionLength = std::strlen(extension);
    return length >= extensionLength && _stricmp(request + length - extensionLength, extension) == 0;
}

// ---- A VST3 module, answered whole: the calls the server makes for the
// benchmark's module (two classes, one of them an effect with a stereo input
// and output), and the lines it writes.

class CBareHost : public Vst3::IHostApplication {
public:
    Vst3::tresult VST3_CALL queryInterface(const Vst3::TUID, void** object) override {
        *object = this;
        return Vst3::kResultOk;
    }
    uint32_t VST3_CALL addRef() override { return 1; }
    uint32_t VST3_CALL release() override { return 1; }
    Vst3::tresult VST3_CALL getName(Vst3::String128 name) override {
        name[0] = 0;
        return Vst3::kResultOk;
    }
    Vst3::tresult VST3_CALL createInstance(Vst3::TUID, Vst3::TUID, void** object) override {
        *object = nullptr;
        return Vst3::kResultFalse;
    }
};

CBareHost g_bareHost;
bool g_apartmentEntered = false;
Vst3::PFactoryInfo g_factoryInfo;
Vst3::PClassInfoW g_classes[2];
int32_t g_channels[2];

void CallingLine(const char* call) {
    Put("info:Calling ");
    Put(call);
    Put("...\n");
    Flush();
}

// ASCII of the module's UTF-16 texts, as they are.
void PutUnits(const char16_t* units) {
    while (*units) {
        g_line[g_lineLength++] = static_cast<char>(*units++);
    }
}

void PutUid(const char* uid) {
    for (int i = 0; i < 16; ++i) {
        PutHex(static_cast<unsigned char>(uid[i]), 2);
    }
}

void ReadBuses(Vst3::IComponent* component) {
    const char* counts[] = {"IComponent::getBusCount(audio, input)", "IComponent::getBusCount(audio, output)",
                            "IComponent::getBusCount(event, input)", "IComponent::getBusCount(event, output)"};
    const char* infos[] = {"IComponent::getBusInfo(audio, input, 0)", "IComponent::getBusInfo(audio, output, 0)"};
    for (int i = 0; i < 4; ++i) {
        CallingLine(counts[i]);
        const int32_t count = component->getBusCount(i / 2, i % 2);
        for (int32_t bus = 0; bus < count; ++bus) {
            Vst3::BusInfo info;
            std::memset(&info, 0, sizeof(info));
            CallingLine(infos[i % 2]);
            component->getBusInfo(i / 2, i % 2, bus, info);
            g_channels[i % 2] = info.channelCount;
        }
    }
}

void ProbeComponent(Vst3::IPluginFactory* factory) {
    Put("info:Calling IPluginFactory::createInstance(");
    PutUid(g_classes[0].cid);
    Put(", IComponent)...\n");
    Flush();
    void* object = nullptr;
    factory->createInstance(g_classes[0].cid, Vst3::kIComponentIid.bytes, &object);
    SetUnhandledExceptionFilter(EndOnCrash);
    Vst3::IComponent* component = static_cast<Vst3::IComponent*>(object);
    CallingLine("IComponent::initialize()");
    component->initialize(&g_bareHost);
    SetUnhandledExceptionFilter(EndOnCrash);
    ReadBuses(component);
    CallingLine("IComponent::terminate()");
    component->terminate();
    SetUnhandledExceptionFilter(EndOnCrash);
    CallingLine("IComponent::release()");
    component->release();
    SetUnhandledExceptionFilter(EndOnCrash);
}

void ProbeFactory(Vst3::IPluginFactory* factory) {
    std::memset(&g_factoryInfo, 0, sizeof(g_factoryInfo));
    CallingLine("IPluginFactory::getFactoryInfo()");
    factory->getFactoryInfo(&g_factoryInfo);
    CallingLine("IPluginFactory::queryInterface(IPluginFactory3)");
    void* object = nullptr;
    factory->queryInterface(Vst3::kIPluginFactory3Iid.bytes, &object);
    Vst3::IPluginFactory3* third = static_cast<Vst3::IPluginFactory3*>(object);
    CallingLine("IPluginFactory3::setHostContext()");
    third->setHostContext(&g_bareHost);
    SetUnhandledExceptionFilter(EndOnCrash);
    CallingLine("IPluginFactory::countClasses()");
    factory->countClasses();
    for (int32_t index = 0; index < 2; ++index) {
        std::memset(&g_classes[index], 0, sizeof(g_classes[index]));
        Put("info:Calling IPluginFactory3::getClassInfoUnicode(");
        PutDecimal(index);
        Put(")...\n");
        Flush();
        third->getClassInfoUnicode(index, &g_classes[index]);
    }
    ProbeComponent(factory);
    CallingLine("IPluginFactory3::release()");
    third->release();
    SetUnhandledExceptionFilter(EndOnCrash);
}

void ProbeVst3(HMODULE module) {
    const Vst3::InitDllProc initDll =
        reinterpret_cast<Vst3::InitDllProc>(reinterpret_cast<void (*)()>(GetProcAddress(module, "InitDll")));
    CallingLine("InitDll()");
    initDll();
    SetUnhandledExceptionFilter(EndOnCrash);
    const Vst3::GetPluginFactoryProc getFactory = reinterpret_cast<Vst3::GetPluginFactoryProc>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "GetPluginFactory")));
    CallingLine("GetPluginFactory()");
    Vst3::IPluginFactory* factory = getFactory();
    SetUnhandledExceptionFilter(EndOnCrash);
    ProbeFactory(factory);
    CallingLine("IPluginFactory::release()");
    factory->release();
    SetUnhandledExceptionFilter(EndOnCrash);
    const Vst3::ExitDllProc exitDll =
        reinterpret_cast<Vst3::ExitDllProc>(reinterpret_cast<void (*)()>(GetProcAddress(module, "ExitDll")));
    CallingLine("ExitDll()");
    exitDll();
    SetUnhandledExceptionFilter(EndOnCrash);
}

void ReportMember(const char* indent, const char* key, const char* text, const char* end) {
    Put(">:");
    Put(indent);
    Put("\"");
    Put(key);
    Put("\": ");
    Put(text);
    Put(end);
    Flush();
}

void ReportTextMember(const char* key, const char16_t* units, const char* end) {
    Put(">:      \"");
    Put(key);
    Put("\": \"");
    PutUnits(units);
    Put("\"");
    Put(end);
    Flush();
}

void ReportClass(const Vst3::PClassInfoW& info, bool audioModule, bool last) {
    Line(">:", "    {\n");
    Put(">:      \"id\": \"");
    PutUid(info.cid);
    Put("\",\n");
    Flush();
    Put(">:      \"category\": \"");
    Put(info.category);
    Put("\",\n");
    Flush();
    ReportTextMember("name", info.name, ",\n");
    ReportTextMember("vendor", info.vendor, ",\n");
    ReportTextMember("version", info.version, ",\n");
    ReportTextMember("sdkVersion", info.sdkVersion, ",\n");
    ReportMember("      ", "subCategories", info.subCategories[0] ? "[\"Fx\"]" : "[]", ",\n");
    Put(">:      \"classFlags\": ");
    PutDecimal(static_cast<int>(info.classFlags));
    Put(",\n");
    Flush();
    Put(">:      \"cardinality\": ");
    PutDecimal(info.cardinality);
    Put(audioModule ? ",\n" : "\n");
    Flush();
    if (audioModule) {
        const char* buses[] = {"inputs", "outputs", "mainInputs", "mainOutputs"};
        for (int i = 0; i < 4; ++i) {
            Put(">:      \"");
            Put(buses[i]);
            Put("\": ");
            PutDecimal(g_channels[i % 2]);
            Put(",\n");
            Flush();
        }
        const char* none[] = {"cvInputs", "cvOutputs", "midiInputs", "midiOutputs"};
        for (const char* member : none) {
            ReportMember("      ", member, "0", ",\n");
        }
        ReportMember("      ", "instrument", "false", ",\n");
        ReportMember("      ", "error", "\"\"", "\n");
    }
    Line(">:", last ? "    }\n" : "    },\n");
}

void ReportVst3(const char* requestBytes) {
    Line(">:", "{\n");
    ReportMember("  ", "format", "\"vst3\"", ",\n");
    ReportMember("  ", "platform", sizeof(void*) == 8 ? "\"x64\"" : "\"x86\"", ",\n");
    Put(">:  \"binary\": \"");
    for (const char* c = requestBytes; *c; ++c) {
        if (*c == '\\') {
            g_line[g_lineLength++] = '\\';
        }
        g_line[g_lineLength++] = *c;
    }
    Put("\",\n");
    Flush();
    Line(">:", "  \"factory\": {\n");
    Put(">:    \"vendor\": \"");
    Put(g_factoryInfo.vendor);
    Put("\",\n");
    Flush();
    ReportMember("    ", "url", "\"\"", ",\n");
    ReportMember("    ", "email", "\"\"", ",\n");
    Put(">:    \"flags\": ");
    PutDecimal(g_factoryInfo.flags);
    Put("\n");
    Flush();
    Line(">:", "  },\n");
    ReportMember("  ", "error", "\"\"", ",\n");
    Line(">:", "  \"classes\": [\n");
    ReportClass(g_classes[0], true, false);
    ReportClass(g_classes[1], false, true);
    Line(">:", "  ]\n");
    Line(">:", "}\n");
}

void ScanVst3(const char* requestBytes) {
    StartRequest(requestBytes);
    GetFileAttributesW(g_request);
    if (!g_apartmentEntered) {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        g_apartmentEntered = true;
    }
    HMODULE module = LoadWholeModule();
    ProbeVst3(module);
    FreeWholeModule(module);
    ReportVst3(requestBytes);
}

void Scan(const char* requestBytes) {
    StartRequest(requestBytes);
    wchar_t* marker = std::wcschr(g_request, L'>');
    g_shellId = 0;
    if (marker) {
        *marker = 0;
        g_shellId = static_cast<int32_t>(std::wcstoul(marker + 1, nullptr, 16));
    }
    SetUnhandledExceptionFilter(EndOnCrash);
    const bool reused = g_cached && std::wcscmp(g_cachedPath, g_request) == 0;
    HMODULE module = g_cached;
    if (reused) {
        Line("info:", "Re-using previous library instance...\n");
    } else {
        if (g_cached) {
            FreeCached();
        }
        Line("info:", "Loading library...\n");
        module = LoadLibraryExW(g_request, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    ReadFileVersion(g_request);
    SetUnhandledExceptionFilter(EndOnCrash);
    if (g_splash) {
        SetActiveWindow(g_splash);
    }
    PumpMessages();
    const int32_t category = Probe(module);
    g_shellId = 0;
    PumpMessages();
    if (g_subPluginCount > 0 || reused) {
        Line("info:", "Keeping shell library loaded for now...\n");
        g_cached = module;
        std::wcscpy(g_cachedPath, g_request);
    } else {
        Line("info:", "Freeing library...\n");
        FreeLibrary(module);
        g_cached = nullptr;
    }
    Line("info:", "Finished\n");
    Report(category);
}

// ---- One CLAP module, answered whole.

// What the server's host is to the module; the benchmark's plug-ins never call it.
const SClapHost kClapHost = {{1, 2, 2}, nullptr, "Devoradir", "Rorore Software", "", "3",
                             nullptr,   nullptr, nullptr,     nullptr};

// Texts are copied: the report is written after the module is freed.
struct SClapPluginRecord {
    char id[64];
    char name[64];
    char vendor[64];
    char version[64];
    char features[2][64];
    int featureCount;
    int channels[2];  // [input, output]
    int midiInputs;
    bool instrument;
};
SClapPluginRecord g_clapPlugins[2];
uint32_t g_clapPluginCount = 0;

// The one system call a safe read of a plug-in's text makes, whether its
// memory is readable, and the copy.
void ReadText(const char* text, char (&copy)[64]) {
    MEMORY_BASIC_INFORMATION region;
    VirtualQuery(text, &region, sizeof(region));
    const size_t length = strnlen(text, sizeof(copy) - 1);
    std::memcpy(copy, text, length);
    copy[length] = 0;
}

void PutUnsigned(uint32_t value) {
    PutDecimal(static_cast<int>(value));
}

void ClapCallLine(const char* call) {
    Put("info:Calling ");
    Put(call);
    Put("...\n");
    Flush();
}

void PortCallLine(const char* kind, const char* direction, int port) {
    Put("info:Calling ");
    Put(kind);
    Put(port < 0 ? " count(" : " get(");
    Put(direction);
    if (port >= 0) {
        Put(", ");
        PutDecimal(port);
    }
    Put(")...\n");
    Flush();
}

void ReadClapDescriptor(const SClapPluginDescriptor* descriptor, SClapPluginRecord& record) {
    char unused[64];
    ReadText(descriptor->id, record.id);
    ReadText(descriptor->name, record.name);
    ReadText(descriptor->vendor, record.vendor);
    ReadText(descriptor->url, unused);
    ReadText(descriptor->manualUrl, unused);
    ReadText(descriptor->supportUrl, unused);
    ReadText(descriptor->version, record.version);
    ReadText(descriptor->description, unused);
    MEMORY_BASIC_INFORMATION region;
    VirtualQuery(descriptor->features, &region, sizeof(region));
    record.featureCount = 0;
    record.instrument = false;
    for (const char* const* feature = descriptor->features; *feature && record.featureCount < 2; ++feature) {
        ReadText(*feature, record.features[record.featureCount]);
        record.instrument = record.instrument || std::strcmp(record.features[record.featureCount], "instrument") == 0;
        ++record.featureCount;
    }
    Put("info:Found plugin: ");
    Put(record.id);
    Put(" - ");
    Put(record.name);
    Put("\n");
    Flush();
}

void QueryClapPorts(const SClapPlugin* plugin, SClapPluginRecord& record) {
    const char* const directions[2] = {"input", "output"};
    ClapCallLine("clap_plugin.get_extension('clap.audio-ports')");
    const SClapPluginAudioPorts* audio =
        static_cast<const SClapPluginAudioPorts*>(plugin->getExtension(plugin, kClapAudioPortsExtension));
    SetUnhandledExceptionFilter(EndOnCrash);
    for (int direction = 0; direction < 2; ++direction) {
        PortCallLine("audio-ports", directions[direction], -1);
        const uint32_t count = audio->count(plugin, direction == 0);
        record.channels[direction] = 0;
        for (uint32_t port = 0; port < count; ++port) {
            PortCallLine("audio-ports", directions[direction], static_cast<int>(port));
            SClapAudioPortInfo info = {};
            audio->get(plugin, port, direction == 0, &info);
            record.channels[direction] += static_cast<int>(info.channelCount);
        }
    }
    ClapCallLine("clap_plugin.get_extension('clap.note-ports')");
    const SClapPluginNotePorts* notes =
        static_cast<const SClapPluginNotePorts*>(plugin->getExtension(plugin, kClapNotePortsExtension));
    SetUnhandledExceptionFilter(EndOnCrash);
    record.midiInputs = 0;
    for (int direction = 0; notes && direction < 2; ++direction) {
        PortCallLine("note-ports", directions[direction], -1);
        const uint32_t count = notes->count(plugin, direction == 0);
        for (uint32_t port = 0; port < count; ++port) {
            PortCallLine("note-ports", directions[direction], static_cast<int>(port));
            SClapNotePortInfo info = {};
            notes->get(plugin, port, direction == 0, &info);
            record.midiInputs += (info.supportedDialects & kClapNoteDialectMidi) ? 1 : 0;
        }
    }
    SetUnhandledExceptionFilter(EndOnCrash);
}

void ProbeClapPlugin(const SClapPluginFactory* factory, SClapPluginRecord& record) {
    Put("info:Calling clap_plugin_factory.create_plugin('");
    Put(record.id);
    Put("')...\n");
    Flush();
    const SClapPlugin* plugin = factory->createPlugin(factory, &kClapHost, record.id);
    SetUnhandledExceptionFilter(EndOnCrash);
    ClapCallLine("clap_plugin.init()");
    plugin->init(plugin);
    SetUnhandledExceptionFilter(EndOnCrash);
    QueryClapPorts(plugin, record);
    ClapCallLine("clap_plugin.destroy()");
    plugin->destroy(plugin);
    SetUnhandledExceptionFilter(EndOnCrash);
}

void ProbeClapModule(HMODULE module, const char* path) {
    Line("info:", "Looking for clap_entry...\n");
    const SClapPluginEntry* entry = reinterpret_cast<const SClapPluginEntry*>(GetProcAddress(module, "clap_entry"));
    Put("info:Found clap_entry, CLAP version ");
    PutUnsigned(entry->clapVersion.major);
    Put(".");
    PutUnsigned(entry->clapVersion.minor);
    Put(".");
    PutUnsigned(entry->clapVersion.revision);
    Put("\n");
    Flush();
    ClapCallLine("clap_entry.init()");
    entry->init(path);
    SetUnhandledExceptionFilter(EndOnCrash);
    ClapCallLine("clap_entry.get_factory('clap.plugin-factory')");
    const SClapPluginFactory* factory = static_cast<const SClapPluginFactory*>(entry->getFactory(kClapPluginFactoryId));
    SetUnhandledExceptionFilter(EndOnCrash);
    ClapCallLine("clap_plugin_factory.get_plugin_count()");
    g_clapPluginCount = factory->getPluginCount(factory);
    SetUnhandledExceptionFilter(EndOnCrash);
    for (uint32_t i = 0; i < g_clapPluginCount; ++i) {
        Put("info:Calling clap_plugin_factory.get_plugin_descriptor(");
        PutUnsigned(i);
        Put(")...\n");
        Flush();
        const SClapPluginDescriptor* descriptor = factory->getPluginDescriptor(factory, i);
        SetUnhandledExceptionFilter(EndOnCrash);
        ReadClapDescriptor(descriptor, g_clapPlugins[i]);
    }
    for (uint32_t i = 0; i < g_clapPluginCount; ++i) {
        ProbeClapPlugin(factory, g_clapPlugins[i]);
    }
    ClapCallLine("clap_entry.deinit()");
    entry->deinit();
    SetUnhandledExceptionFilter(EndOnCrash);
}

void ClapMember(const char* key, const char* value, bool quoted, bool last = false) {
    Put(">:      \"");
    Put(key);
    Put(quoted ? "\": \"" : "\": ");
    Put(value);
    Put(quoted ? "\"" : "");
    Put(last ? "\n" : ",\n");
    Flush();
}

void ClapNumber(const char* key, int value) {
    Put(">:      \"");
    Put(key);
    Put("\": ");
    PutDecimal(value);
    Put(",\n");
    Flush();
}

void ClapReport() {
    Line(">:", "{\n");
    Line(">:", "  \"format\": \"clap\",\n");
    Line(">:", sizeof(void*) == 8 ? "  \"platform\": \"x64\",\n" : "  \"platform\": \"x86\",\n");
    Line(">:", "  \"clapVersion\": \"1.2.2\",\n");
    Line(">:", "  \"error\": \"\",\n");
    Line(">:", "  \"plugins\": [\n");
    for (uint32_t i = 0; i < g_clapPluginCount; ++i) {
        const SClapPluginRecord& record = g_clapPlugins[i];
        Line(">:", "    {\n");
        ClapMember("id", record.id, true);
        ClapMember("name", record.name, true);
        ClapMember("vendor", record.vendor, true);
        ClapMember("version", record.version, true);
        ClapMember("description", "", true);
        ClapMember("url", "", true);
        ClapMember("manualUrl", "", true);
        ClapMember("supportUrl", "", true);
        Put(">:      \"features\": [");
        for (int f = 0; f < record.featureCount; ++f) {
            Put(f > 0 ? ", \"" : "\"");
            Put(record.features[f]);
            Put("\"");
        }
        Put("],\n");
        Flush();
        ClapNumber("inputs", record.channels[0]);
        ClapNumber("outputs", record.channels[1]);
        ClapNumber("mainInputs", record.channels[0]);
        ClapNumber("mainOutputs", record.channels[1]);
        ClapNumber("midiInputs", record.midiInputs);
        ClapNumber("midiOutputs", 0);
        ClapMember("instrument", record.instrument ? "true" : "false", false);
        ClapMember("error", "", true, true);
        Line(">:", i + 1 < g_clapPluginCount ? "    },\n" : "    }\n");
    }
    Line(">:", "  ]\n");
    Line(">:", "}\n");
}

void ScanClapModule(const char* requestBytes) {
    StartRequest(requestBytes);
    HMODULE module = LoadWholeModule();
    ProbeClapModule(module, requestBytes);
    FreeWholeModule(module);
    ClapReport();
}

char g_requestBytes[1024];

void ServeRequests() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    for (;;) {
        Line("ready:", "\n");
        DWORD read = 0;
        if (!ReadFile(g_input, g_requestBytes, sizeof(g_requestBytes) - 1, &read, nullptr) || read == 0) {
            return;
        }
        g_requestBytes[read] = 0;
        if (char* lineFeed = static_cast<char*>(std::memchr(g_requestBytes, '\n', read))) {
            *lineFeed = 0;
        }
        if (HasExtension(g_requestBytes, ".clap")) {
            ScanClapModule(g_requestBytes);
        } else if (HasExtension(g_requestBytes, ".vst3")) {
            ScanVst3(g_requestBytes);
        } else {
            Scan(g_requestBytes);
        }
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    InitializeCriticalSection(&g_lock);
    SetUnhandledExceptionFilter(EndOnCrash);
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (count < 3) {
        return 1;
    }
    g_input = reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(std::wcstoul(arguments[1], nullptr, 16)));
    g_output = reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(std::wcstoul(arguments[2], nullptr, 16)));
    ULONG_PTR gdiplusToken = 0;
    Gdiplus::GdiplusStartupInput gdiplusInput;
    Gdiplus::GdiplusStartup(&gdiplusToken, &gdiplusInput, nullptr);
    ShowSplash(instance);
    Line("info:", sizeof(void*) == 8 ? "Devoradir Plugin Scan Server (x64)\n" : "Devoradir Plugin Scan Server (x86)\n");
    ServeRequests();
    if (g_cached) {
        FreeCached();
    }
    DestroyWindow(g_splash);
    Gdiplus::GdiplusShutdown(gdiplusToken);
    return 0;
}
