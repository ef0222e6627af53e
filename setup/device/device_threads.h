// The bodies of the device connection page's two worker threads. Each is
// built on the wizard thread from plain values (the model's texts, the
// times) and the run's thread-safe services (the log, the helper bridge,
// the system functions), which the program keeps for as long as a device
// thread runs (device_worker.h), and reaches the page only through its
// mailbox.
#pragma once

#include "device/device_wait_times.h"
#include "device/device_worker.h"

#include "sysapi/api_function.h"

#include <functional>
#include <string>

class CExternalFnt;
class CLog;

// How a worker reaches its page; both are safe from any thread.
struct CDevicePageMailbox {
    std::function<void()> bringWizardToFront;
    std::function<void(uint32_t message)> postToPage;
};

struct CDeviceModel {
    std::string manufacturer;
    std::string model;
    std::string vidPid;
};

// Asks every poll period whether the device is connected on a parallel
// port; when it is, brings the wizard to the front and posts
// WM_LPT_DEVICE_FOUND. Both workers end without posting when stopped or
// when the run is cancelled (machine/cancel.h).
CDeviceWorker::Body PollingThreadBody(CLog& log, const CExternalFnt& bridge, CDeviceModel model,
                                      CDeviceWaitTimes times, CDevicePageMailbox mailbox);

// Waits in slices until the system has no pending device installations
// (at most the install limit), then brings the wizard to the front and
// posts WM_PNP_WAIT_DONE.
CDeviceWorker::Body PnpWaitThreadBody(CLog& log, CAPIFunction system, CDeviceWaitTimes times,
                                      CDevicePageMailbox mailbox);

// The system-wide wait for pending device installations. False at once
// when the system cannot be asked, nothing is pending or the run is
// cancelled. At start-up the wait takes at most the start-up slices; after
// an installation it lasts while installations go on, bringing the
// system's new-hardware dialog to the front after every slice. A cancel of
// the run (machine/cancel.h) ends it after the slice under way.
bool WaitForPendingInstalls(const CAPIFunction& system, const CExternalFnt& bridge, bool afterInstall,
                            const CDeviceWaitTimes& times = {});
