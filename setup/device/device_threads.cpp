/*
 * Supplies the bodies of the two device page threads and the blocking wait for pending
 * installations. The two factories only return a closure, and nothing runs until a CDeviceWorker
 * starts it. Each body loops in short steps, asks Stopping in between, and reports through the
 * mailbox, bringing the wizard to the front before it posts. The installation waits share
 * WaitSlice, where a time-out means that installations are still pending.
 */
#include "device/device_threads.h"

#include "device/device_messages.h"
#include "env/install_paths.h"
#include "helpers/external_fnt.h"
#include "log/log.h"
#include "machine/cancel.h"
#include "machine/device_installs.h"
#include "sysapi/api_function.h"

#include <utility>

namespace {

uint32_t WaitSlice(const CAPIFunction& system, const CDeviceWaitTimes& times)
{
    return system.CMP_WaitNoPendingInstallEvents(static_cast<uint32_t>(times.installSlice.count()));
}

// A cancel of the run ends a worker as its stop does.
bool Stopping(const CStopSignal& stop)
{
    return stop.Requested() || machine::CancelRequested();
}

// One more slice that still finds installations pending, unless the run
// is cancelled: then the wait is over, whatever the system does.
bool StillPending(const CAPIFunction& system, const CDeviceWaitTimes& times)
{
    // Cancel is asked first, so that no further slice begins once it is seen.
    return !machine::CancelRequested() && WaitSlice(system, times) == machine::kWaitTimeout;
}

}  // namespace

CDeviceWorker::Body PollingThreadBody(CLog& log, const CExternalFnt& bridge, CDeviceModel model,
                                      CDeviceWaitTimes times, CDevicePageMailbox mailbox)
{
    return [&log, &bridge, model = std::move(model), times, mailbox = std::move(mailbox)](const CStopSignal& stop) {
        log.Write("Check Device Connection polling Thread started!!!");
        while (!Stopping(stop)) {
            if (CInstallPaths::FindDevice(bridge, model.manufacturer, model.model, model.vidPid, true)) {
                log.Write("A printer was detected on LPT");
                break;
            }
            // A stop wakes this wait at once, while a cancel is noticed only when the period runs
            // out.
            stop.WaitFor(times.pollPeriod);
        }
        // Both a find and a stop lead here; a find is reported only if no stop or cancel has been
        // seen by now.
        if (!Stopping(stop)) {
            mailbox.bringWizardToFront();
            mailbox.postToPage(kWmLptDeviceFound);
        }
        log.Write("Check Device Connection polling Thread ended!!!");
    };
}

CDeviceWorker::Body PnpWaitThreadBody(CLog& log, CAPIFunction system, CDeviceWaitTimes times,
                                      CDevicePageMailbox mailbox)
{
    return [&log, system, times, mailbox = std::move(mailbox)](const CStopSignal& stop) {
        log.Write("Waiting PNP Process started !!");
        auto waited = CDeviceWaitTimes::ms(0);
        while (WaitSlice(system, times) == machine::kWaitTimeout) {
            if (Stopping(stop)) {
                log.Write("Waiting PNP Process End !!");
                return;
            }
            // Whole slices are added and the test is strict: with 1000 ms slices and a 60000 ms
            // limit the loop gives up after the 61st time-out, and the page is still told.
            waited += times.installSlice;
            if (waited > times.installLimit) {
                log.Write("Waiting time is over then MAX_WAIT_TIME !!");
                break;
            }
        }
        if (!Stopping(stop)) {
            mailbox.bringWizardToFront();
            mailbox.postToPage(kWmPnpWaitDone);
        }
        log.Write("Waiting PNP Process End !!");
    };
}

bool WaitForPendingInstalls(const CAPIFunction& system, const CExternalFnt& bridge, bool afterInstall,
                            const CDeviceWaitTimes& times)
{
    if (!system.HasWaitNoPendingInstallEvents())
        return false;
    if (machine::CancelRequested() || WaitSlice(system, times) == machine::kWaitObject0)
        return false;
    if (afterInstall) {
        // Until the user has finished the system's new-hardware dialog.
        while (StillPending(system, times))
            bridge.MySetForegroundNHWdDialog();
        return true;
    }
    // Once more, then at most the start-up slices.
    for (int slice = 0; slice <= times.startupSlices; ++slice)
        if (!StillPending(system, times))
            break;
    // True says that the first slice did not find the system idle, not that the installations
    // ended. At the default times the start-up wait takes that slice and up to 61 more, about 62
    // seconds.
    return true;
}
