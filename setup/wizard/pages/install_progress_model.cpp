/*
 * Splits the bar's range into equal periods and works out positions within them. Start sets up the
 * first period; after it, Tick gives the next position and ItemEnded re-plans the rest. The
 * position is not stored here, so the caller must keep it and pass it in.
 */
#include "wizard/pages/install_progress_model.h"

#include <algorithm>

void CInstallProgressModel::Start(int selectedItems)
{
    const int periods = std::max(selectedItems, 0) + 1;
    increment_ = periods <= 2 ? 1998 : periods == 3 ? 1332 : 666;
    startPoint_ = 0;
    remaining_ = periods;
    periodSize_ = kRange / periods;
    endPoint_ = periodSize_;
}

int CInstallProgressModel::Tick(int position) const
{
    if (position > kTickLimit)
        return position;
    const double inPeriod = position - startPoint_;
    const double size = periodSize_;
    int step = 0;
    // From one and a half periods on the step stays 0, so the bar waits for ItemEnded.
    if (inPeriod < 0.5 * size)
        step = increment_;
    else if (inPeriod < 0.7 * size)
        step = static_cast<int>(increment_ * 0.5);
    else if (inPeriod < size)
        step = static_cast<int>(increment_ * 0.3);
    else if (inPeriod < 1.5 * size)
        step = static_cast<int>(increment_ * 0.2);
    return std::min(position + step, kRange);
}

// The further the bar overran the period, the slower it goes on; the
// further it fell short, the faster.
void CInstallProgressModel::ItemEnded(int position)
{
    remaining_ = std::max(remaining_ - 1, 1);
    const double done = position - startPoint_;
    const double size = periodSize_;
    // With one item, Start gives a period of 50000 and an increment of 1998. An end at 9990 is
    // below a quarter of that, so the factor is 3, the increment 5994 and the last period 90010.
    double factor = 1.0;
    if (done < 0.1 * size)
        factor = 4;
    else if (done < 0.25 * size)
        factor = 3;
    else if (done < 0.5 * size)
        factor = 2;
    else if (done < 0.7 * size)
        factor = 1.5;
    else if (done < size)
        factor = 1;
    else if (done < 1.25 * size)
        factor = 0.5;
    else if (done < 1.5 * size)
        factor = 0.3;
    else
        factor = 0.2;
    // The floor keeps repeated slowing from truncating the increment to 0.
    increment_ = std::max(static_cast<int>(increment_ * factor), kMinIncrement);
    startPoint_ = position;
    periodSize_ = (kRange - position) / remaining_;
    endPoint_ = position + periodSize_;
}
