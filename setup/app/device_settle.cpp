// The device part of ending an installation (CT_INSTALL_UPDATE): when the
// printer is connected, the system's device installation is refreshed and
// waited for, with its new-hardware dialog kept in front meanwhile.
#include "app/setup_app.h"

#include "device/device_threads.h"
#include "sysapi/api_function.h"

bool CSetupApp::SettleConnectedDevice()
{
    const CInstallPaths& paths = env_.Paths();
    if (!env_.Options().deviceInstall ||
        !CInstallPaths::FindDevice(env_.Bridge(), paths.manufacturer, paths.model, paths.vidPid, false))
        return false;
    StopCompressPnpThread();
    commands_.RunCommand("CT_REFRESH_SYSTEM");
    StartActivePnpThread();
    WaitForPendingInstalls(CAPIFunction(), env_.Bridge(), true);
    return true;
}
