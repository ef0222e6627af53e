/* The entry points of the helper libraries that ship beside the installer,
 * as the installer calls them. Helper libraries export these names with C
 * linkage; texts are zero-terminated 8-bit strings, BOOL results are truth
 * values, the other results 32-bit integers.
 *
 * Out-buffer sizes: the installer always hands over the size named here. */
#ifndef SETUP_HELPERS_HELPER_API_H
#define SETUP_HELPERS_HELPER_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int HelperBool;

#define HELPER_PORT_BUFFER_SIZE 16384   /* GetDevicePort: ports, each NUL-terminated */
#define HELPER_DEVICE_ID_SIZE 16384     /* MyGetDeviceIDFromPort */
#define HELPER_PRINTER_DESC_SIZE 16384  /* MyGetPrinterDesc */
#define HELPER_IPX_ADDRESS_SIZE 260     /* MyGetIPX */
#define HELPER_COMPUTER_NAME_SIZE 256   /* DoRemoteInstall */
#define HELPER_NET_PRINTER_RECORD_SIZE 65 /* GetNetPrinter, one record */

/* Utility library. */
typedef HelperBool (*GetDevicePortFn)(const char* manufacturer, const char* model,
                                      const char* vidPid, char* ports, uint32_t* portCount);
typedef HelperBool (*StartPreventPnPFn)(const char* param);
typedef HelperBool (*EndPreventPnPFn)(const char* param);
typedef HelperBool (*RemoveHardwareWizardDialogFn)(void);
typedef HelperBool (*MySetForegroundNHWdDialogFn)(void);
typedef HelperBool (*SystemRefreshFn)(const char* manufacturerModel, const char* vidPid);
typedef HelperBool (*RemoveUnknownDevFn)(const char* manufacturerModel, const char* vidPid);
typedef int32_t (*SaveFileFn)(const char* file, const char* machineKey, int32_t reserved);
typedef uint32_t (*GetDiskFreeSpaceZNFn)(const char* directory);
typedef int32_t (*MyGetDeviceIDFromPortFn)(const char* port, char* deviceId);

/* Installer library. */
typedef int32_t (*MyInstallFn)(int32_t reserved, const char* installingKey, const char* itemKey,
                               int32_t installed);
typedef int32_t (*MyCreateShortCutFn)(int32_t reserved, const char* installingKey,
                                      const char* shortcutKey);

/* Diagnosis and test-page libraries. */
typedef int32_t (*DiagnosisFn)(const char* manufacturer, const char* printer, const char* model,
                               const char* vidPid);
typedef int32_t (*DiagnosisExFn)(const char* manufacturer, const char* printer,
                                 const char* model, const char* vidPid, int32_t reserved);
typedef int32_t (*PrintTestPageFn)(const char* printer, const char* param2, const char* param3,
                                   const char* resourceLibrary, const char* param4);
typedef int32_t (*MetaTestPageFn)(const char* printer, const char* param2);
typedef int32_t (*PrintPrnFileFn)(const char* printer, const char* param2);

/* Network-management library. */
typedef int32_t (*MyGetPrinterDescFn)(const char* address, char* description, int32_t flag);
typedef int32_t (*MyGetIPXFn)(const char* ipAddress, char* ipxAddress);
typedef int32_t (*MySetNetworkPortFn)(const char* port, const char* ipAddress, const char* text1,
                                      const char* text2, const char* text3, int32_t flag);
typedef int32_t (*MySetNetworkPortExFn)(const char* port, const char* ipAddress,
                                        const char* callerText, const char* ipxAddress,
                                        const char* text1, const char* text2,
                                        const char* text3, int32_t flag);
typedef int32_t (*MyDelNetworkPortFn)(const char* port, const char* text, int32_t flag);

/* Pre-installer library. */
typedef int32_t (*PreinstallFn)(const char* commandLine, void* window);

/* IP-setting library. */
typedef uint32_t (*SetIPFn)(const char* text1, const char* text2, const char* text3,
                            const char* text4);
typedef int32_t (*GetNetPrinterFn)(void* records, uint32_t* size, uint32_t* count);

/* Remote-install library: the computer's name, passed twice. */
typedef int32_t (*DoRemoteInstallFn)(char* computer, char* computerAgain);

/* Resolved by name but never called by the installer. */
typedef int32_t (*UnusedEntryFn)(void);

#ifdef __cplusplus
}
#endif

#endif
