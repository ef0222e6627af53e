// Every entry point the installer resolves is there in the sample package,
// in the library the installer looks it up in.
#include "sample_package.h"

using namespace sample_package;

namespace {

TEST_F(SamplePackageTest, EveryEntryPointIsResolved)
{
    for (const char* name :
         {"GetDevicePort", "StartPreventPnP", "EndPreventPnP", "RemoveHardwareWizardDialog",
          "MySetForegroundNHWdDialog", "SystemRefresh", "SystemRefreshOnly", "RemoveUnknownDev",
          "SaveFile", "GetDiskFreeSpaceZN", "MyGetDeviceIDFromPort", "MyInstall", "MyCreateShortCut",
          "Diagnosis", "DiagnosisEx", "PrintTestPage", "MetaTestPage", "PrintPrnFile",
          "MyGetPrinterDesc", "MyGetIPX", "MySetNetworkPort", "MySetNetworkPortEx",
          "MyDelNetworkPort", "GetNetworkPrinter", "MyDelNetworkMonitor", "MyVerifyPrinter",
          "Preinstall", "DoRemoteInstall", "CheckRemoteAdmin", "CheckLogonUser", "SetIP",
          "GetNetPrinter", "VerifyNetworkPrinter"}) {
        EXPECT_TRUE(bridge_->HasEntryPoint(name)) << name;
    }
    EXPECT_EQ(bridge_->UninstallerPath(), "C:\\pkg\\data\\ZNDelAll.exe");
}

}  // namespace
