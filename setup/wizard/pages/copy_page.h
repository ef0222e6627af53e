// The file copy page (COPYFILE.): a worker thread copies the run's copy
// list (CCopyFile::CopyWithProgress) while the page shows the description
// and the file being copied and steps the progress bar. Cancel asks the
// cancel question; a confirmed cancel stops the copy, which then deletes
// what it copied (newest first, the bar stepping back) and undoes the
// run's journal, and the run ends. Only an installation (Setup_Type 1)
// can be cancelled here.
#pragma once

#include "commands/copy_file.h"
#include "wizard/pages/worker_page.h"

#include <atomic>
#include <string>
#include <thread>

class QAbstractButton;
class QLabel;
class QProgressBar;

class CCopyPage : public CWorkerPage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 135;
    static constexpr int kProgressId = 1000;
    static constexpr int kCancelId = 1028;
    // The page's messages from its worker.
    static constexpr uint32_t kWmCopyDone = 0x7FF;
    static constexpr uint32_t kWmCopyText = 0x800;

    explicit CCopyPage(CPageContext& context);
    // Stops a copy still going (as a confirmed cancel) and waits for it.
    ~CCopyPage() override;

    bool InitPageControls() override;
    bool EnterPage(const std::string& parameter) override;
    void HandleMessage(uint32_t message, uintptr_t param, const std::string& text) override;
    // The run is cancelled: the copy stops as on a confirmed cancel.
    void StopWork() override;

    QLabel* FileName() const { return fileName_; }
    QLabel* FileDescription() const { return fileDescription_; }
    bool CancelConfirmed() const { return cancelConfirmed_; }

private:
    void OnCancel();
    void CopyDone(bool cancelled);
    void StopWorker();

    QProgressBar* progress_ = nullptr;
    QAbstractButton* cancel_ = nullptr;
    QLabel* fileName_ = nullptr;
    QLabel* fileDescription_ = nullptr;
    std::string descriptionFormat_;
    std::string deletingText_;
    std::atomic<int> cancelState_{kCopyRunning};
    bool cancelConfirmed_ = false;  // the bar steps backwards from now on
    bool asking_ = false;           // the cancel question is open
    bool doneWhileAsking_ = false;
    std::thread worker_;
};
