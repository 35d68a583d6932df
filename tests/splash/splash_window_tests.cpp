#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/scan_client.h"
#include "tests/support/platform_texts.h"
#include "tests/support/test_paths.h"
#include "tests/splash/screenshot.h"

namespace {

const wchar_t kSplashClass[] = L"DevoradirVuziRoduzo";
const wchar_t kSplashTitle[] = L"Devoradir Scan Server";
const DWORD kTimeout = 20000;

// A white window over the whole work area: it stands for the host's window
// and gives the translucent splash something bright to show through.
class CBackdrop {
public:
    CBackdrop() {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        windowClass.lpszClassName = L"SplashTestBackdrop";
        RegisterClassW(&windowClass);
        RECT workArea = {};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
        m_window = CreateWindowExW(0, windowClass.lpszClassName, L"Backdrop", WS_POPUP | WS_VISIBLE, workArea.left,
                                   workArea.top, workArea.right - workArea.left, workArea.bottom - workArea.top,
                                   nullptr, nullptr, windowClass.hInstance, nullptr);
        UpdateWindow(m_window);
    }
    ~CBackdrop() { DestroyWindow(m_window); }
    HWND Window() const { return m_window; }

private:
    HWND m_window = nullptr;
};

void PumpMessagesFor(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    do {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&message);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    } while (GetTickCount() - start < milliseconds);
}

std::wstring HexText(HWND window) {
    wchar_t text[16];
    wsprintfW(text, L"%lX", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window)));
    return text;
}

int Red(COLORREF rgb) { return (rgb >> 16) & 0xFF; }
int Green(COLORREF rgb) { return (rgb >> 8) & 0xFF; }
int Blue(COLORREF rgb) { return rgb & 0xFF; }

// Colour at (x, y) of the screenshot within tolerance of the expected one.
testing::AssertionResult ShowsColour(const CScreenshot& shot, POINT at, int red, int green, int blue,
                                     int tolerance) {
    const COLORREF rgb = shot.RgbAt(at.x, at.y);
    if (std::abs(Red(rgb) - red) <= tolerance && std::abs(Green(rgb) - green) <= tolerance &&
        std::abs(Blue(rgb) - blue) <= tolerance) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "at " << at.x << "," << at.y << " the screen shows " << Red(rgb) << ","
                                       << Green(rgb) << "," << Blue(rgb) << ", expected " << red << "," << green
                                       << "," << blue;
}

POINT Offset(const RECT& window, int x, int y) {
    return {window.left + x, window.top + y};
}

// Black at alpha 179 over the white backdrop leaves 255 - 179 = 76.
const int kPanelOverWhite = 76;

// Screenshots until the splash's logo and blended panel show (X draws them a
// moment after the window exists, the compositor a moment after that), saved
// for a person to look at.
CScreenshot ScreenshotWithSplash(const RECT& splash) {
    CScreenshot shot;
    const DWORD start = GetTickCount();
    do {
        PumpMessagesFor(100);
        EXPECT_TRUE(shot.Take());
    } while (!(ShowsColour(shot, Offset(splash, 54, 21), 244, 137, 20, 8) &&
               ShowsColour(shot, Offset(splash, 5, 60), kPanelOverWhite, kPanelOverWhite, kPanelOverWhite, 8)) &&
             GetTickCount() - start < 5000);
    const std::wstring folder = BuildFolder() + L"artefacts";
    CreateDirectoryW(folder.c_str(), nullptr);
    EXPECT_TRUE(shot.SaveBmp(folder + L"\\splash-screenshot.bmp"));
    return shot;
}

struct SHitTest {
    bool answered = false;
    LRESULT result = 0;
};

void CALLBACK ReceiveHitTest(HWND, UINT, ULONG_PTR data, LRESULT result) {
    SHitTest* hitTest = reinterpret_cast<SHitTest*>(data);
    hitTest->answered = true;
    hitTest->result = result;
}

TEST(SplashWindow, ShowsTranslucentlyAtTheWorkAreaCornerWhileTheServerWaitsAndGoesAtShutDown) {
    CBackdrop backdrop;
    ASSERT_NE(backdrop.Window(), nullptr);
    PumpMessagesFor(200);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(backdrop.Window(), MONITOR_DEFAULTTONEAREST), &monitor));
    ASSERT_EQ(FindWindowW(kSplashClass, kSplashTitle), nullptr) << "a splash is left over from elsewhere";

    CScanClient client;
    SServerStart start;
    start.serverPath = ServerPath();
    start.placementWindow = HexText(backdrop.Window());
    ASSERT_TRUE(client.Start(start)) << client.Error();
    std::string banner;
    ASSERT_TRUE(client.WaitForReady(kTimeout, &banner)) << client.Error();
    EXPECT_EQ(banner, BannerLine());

    // The server now waits in its read: the window exists without any pumping.
    HWND splash = FindWindowW(kSplashClass, kSplashTitle);
    ASSERT_NE(splash, nullptr);
    DWORD owner = 0;
    GetWindowThreadProcessId(splash, &owner);
    EXPECT_EQ(owner, client.ProcessId());

    // The platform may add bits of its own; these must be there.
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongW(splash, GWL_EXSTYLE));
    EXPECT_EQ(exStyle & 0x00080088u, 0x00080088u) << std::hex << exStyle;
    EXPECT_EQ(exStyle & WS_EX_APPWINDOW, 0u) << std::hex << exStyle;
    const DWORD style = static_cast<DWORD>(GetWindowLongW(splash, GWL_STYLE));
    EXPECT_EQ(style & 0x90000000u, 0x90000000u) << std::hex << style;
    EXPECT_EQ(style & (WS_CHILD | WS_CAPTION | WS_THICKFRAME), 0u) << std::hex << style;

    RECT placed = {};
    ASSERT_TRUE(GetWindowRect(splash, &placed));
    EXPECT_EQ(placed.left, monitor.rcWork.right - 130);
    EXPECT_EQ(placed.top, monitor.rcWork.bottom - 130);
    EXPECT_EQ(placed.right - placed.left, 120);
    EXPECT_EQ(placed.bottom - placed.top, 120);

    // The panel shows the white through it, the corners let all of it
    // through, logo and caption are opaque.
    const CScreenshot shot = ScreenshotWithSplash(placed);
    const int panel = kPanelOverWhite;
    EXPECT_TRUE(ShowsColour(shot, Offset(placed, 5, 60), panel, panel, panel, 3));
    EXPECT_TRUE(ShowsColour(shot, Offset(placed, 60, 114), panel, panel, panel, 3));
    EXPECT_TRUE(ShowsColour(shot, Offset(placed, 114, 60), panel, panel, panel, 3));
    EXPECT_TRUE(ShowsColour(shot, Offset(placed, 54, 21), 244, 137, 20, 3));
    EXPECT_TRUE(ShowsColour(shot, Offset(placed, 11, 94), 255, 255, 255, 3));
    for (POINT corner : {Offset(placed, 0, 0), Offset(placed, 119, 0), Offset(placed, 0, 119),
                         Offset(placed, 119, 119)}) {
        EXPECT_TRUE(ShowsColour(shot, corner, 255, 255, 255, 3));
    }
    EXPECT_TRUE(ShowsColour(shot, Offset(placed, -5, 60), 255, 255, 255, 0));

    // The hit test is answered where the server pumps: between reading a
    // request and handling it. Even a transparent corner counts as caption.
    SHitTest hitTest;
    ASSERT_TRUE(SendMessageCallbackW(splash, WM_NCHITTEST, 0, MAKELPARAM(placed.left, placed.top), ReceiveHitTest,
                                     reinterpret_cast<ULONG_PTR>(&hitTest)));
    std::string answer;
    ASSERT_TRUE(client.Scan("C:\\no such folder\\no such plug-in.dll", kTimeout, &answer)) << client.Error();
    for (int tries = 0; tries < 50 && !hitTest.answered; ++tries) {
        PumpMessagesFor(100);
    }
    ASSERT_TRUE(hitTest.answered);
    EXPECT_EQ(hitTest.result, HTCAPTION);

    client.CloseRequests();
    DWORD exitCode = 1;
    ASSERT_TRUE(client.WaitForExit(kTimeout, &exitCode)) << client.Error();
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(FindWindowW(kSplashClass, kSplashTitle), nullptr);
    EXPECT_FALSE(IsWindow(splash));
}

}  // namespace
