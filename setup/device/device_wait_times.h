// The times of the device connection page and of the waits for the
// system's device installations. A run uses the defaults; tests shorten
// them.
#pragma once

#include <chrono>

struct CDeviceWaitTimes {
    using ms = std::chrono::milliseconds;
    ms pollPeriod{2000};     // the polling thread asks for a parallel-port device
    ms installSlice{1000};   // one wait for pending device installations
    ms installLimit{60000};  // the page's wait for installations is given up after this
    int startupSlices = 60;  // further slices the start-up wait takes at most
    ms stopSlice{100};       // a stop waits for its thread in slices of this
    ms stopLimit{70000};     // and abandons the thread after this
};
