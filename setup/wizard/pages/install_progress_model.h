// How the INSTALL1. page's progress bar moves: the run is the selected
// items plus the final update, each a period of the range 0 ... 100000.
// Every second the bar moves by the increment, slower as it gets through
// the period it expects the item to take; when an item ends, the
// increment adapts to how far the bar got in that item's period, and the
// rest of the range is shared among the remaining periods.
#pragma once

class CInstallProgressModel {
public:
    static constexpr int kRange = 100000;
    // The bar stops moving on its own here; only the end fills it.
    static constexpr int kTickLimit = 97999;
    static constexpr int kMinIncrement = 20;

    void Start(int selectedItems);
    // The bar's position one second after `position`.
    int Tick(int position) const;
    // An item ended with the bar at `position`.
    void ItemEnded(int position);

    int Increment() const { return increment_; }
    int StartPoint() const { return startPoint_; }
    int EndPoint() const { return endPoint_; }
    int PeriodSize() const { return periodSize_; }

private:
    int startPoint_ = 0;   // m_nStartPoint
    int endPoint_ = 0;     // m_nEndPoint
    int periodSize_ = 0;   // m_nCurrentPeriodSize
    int increment_ = 0;    // m_nProgressAlhpa
    int remaining_ = 1;
};
