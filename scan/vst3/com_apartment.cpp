#include "scan/vst3/com_apartment.h"

#include <objbase.h>

#include "server/channel.h"

namespace {

bool g_apartmentEntered = false;

}  // namespace

void EnterComApartment() {
    if (g_apartmentEntered) {
        return;
    }
    const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(result)) {
        g_apartmentEntered = true;
        return;
    }
    LogWarn(L"The thread is no single-threaded COM apartment (CoInitializeEx returned %.8X), scanning anyway\n",
            static_cast<unsigned>(result));
}
