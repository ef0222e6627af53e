// How a cancel of the run (machine/cancel.h) reaches the wizard. A signal
// handler can only set the request; the GUI thread looks for it several
// times a second in whatever event loop runs, the nested loops of modal
// boxes and dialogs included, and then ends every loop: an open box or
// dialog returns unanswered, and one opened later returns at once.
#pragma once

#include <QTimer>

#include <functional>

class CCancelWatch {
public:
    static constexpr int kPollMilliseconds = 100;

    // Watches from now on; made on the GUI thread once the application is
    // there.
    CCancelWatch();
    CCancelWatch(const CCancelWatch&) = delete;
    CCancelWatch& operator=(const CCancelWatch&) = delete;

private:
    QTimer timer_;
};

// Runs `wait`, a wait for worker threads, while the GUI thread answers the
// calls that the workers make on it meanwhile (CQtUiPort's blocking calls):
// a worker that asks the wizard something must get its answer, or it never
// ends. Nothing else of the GUI thread runs, so no page moves on.
void WaitServingWorkerCalls(const std::function<void()>& wait);
