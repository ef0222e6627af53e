// The installation pages: INSTALL. (a line per item with a state icon) and
// INSTALL1. (a state line, a result list and a progress bar). Entering the
// page starts the installation worker over the selected items; each item's
// start and end reach the page as its messages, which change the item's
// flags and records on the GUI thread and show the result; the next item
// starts once the page has taken the previous one's end. When all items
// are done, the update thread runs CT_INSTALL_UPDATE (CT_DELETE_ALL for a
// removal); its end ends the page. The page cannot be left meanwhile.
// A cancel of the run (machine/cancel.h) stops the worker before its next
// item, the item under way through the installer library; a cancelled run
// has no final update and the page stays until the run ends.
#pragma once

#include "app/install_worker.h"
#include "wizard/pages/install_progress_model.h"
#include "wizard/pages/worker_page.h"

#include <QTimer>

#include <memory>
#include <string>
#include <vector>

class CInstallRun;
class QLabel;
class QProgressBar;
class QTreeWidget;
class QTreeWidgetItem;

// The pictures of an item's state; the running one has five frames.
enum class InstallIcon { Waiting, Running, Success, Failure, NewLine };
QPixmap InstallStateIcon(InstallIcon icon, int frame, int size);

class CInstallRunPage : public CWorkerPage {
    Q_OBJECT
public:
    static constexpr uint32_t kWmInstallItemState = 0x7F5;
    static constexpr uint32_t kWmInstallEndUpdate = 0x804;
    // States of kWmInstallItemState.
    static constexpr int kItemFailed = 0;
    static constexpr int kItemSucceeded = 1;
    static constexpr int kItemStarting = 2;
    static constexpr int kAllDone = 6;
    static constexpr int kAnimationMs = 300;

    CInstallRunPage(CPageContext& context, int templateId);
    // Waits for the worker and the update thread.
    ~CInstallRunPage() override;

    bool InitPageControls() override;
    bool EnterPage(const std::string& parameter) override;
    bool IsCancelBlocked() const override { return true; }
    void HandleMessage(uint32_t message, uintptr_t param, const std::string& text) override;
    // Releases the worker's wait for the page, waits for the worker and
    // the update thread, then takes in the results they reported, so the
    // items' flags show which items ran.
    void StopWork() override;

    // The message's parameter: the state and the item's list index.
    static uintptr_t StateParam(int state, int index);

protected:
    // What a page kind shows.
    virtual void ShowRunStart(const std::vector<InstallWorkItem>& work) = 0;
    virtual void ShowItemStarting(const std::string& text) = 0;
    virtual void ShowItemEnded(int index, bool success, const std::string& text) = 0;
    // The final update starts; its step shows as running until EndRun
    // gives it its tick, or its cross when the update failed.
    virtual void ShowSystemUpdate() = 0;
    virtual void EndRun(bool updated) = 0;
    // Whether the worker reports each item's start (INSTALL1.).
    virtual bool ReportsItemStart() const = 0;
    // What a failed item changes besides the page.
    virtual void NoteFailure(CInstallRun& run, int index) = 0;

    std::string Text(const std::string& format, int index) const;
    bool Removal() const { return setupType_ == 2; }

    std::string installing_;
    std::string completed_;
    std::string failed_;
    std::string systemUpdate_;
    bool hasSystemUpdate_ = false;
    uint32_t setupType_ = 1;
    int selectedCount_ = 0;

private:
    class Events;
    // The worker waits for the page no more; before any join of it.
    void ReleaseWorker();
    void ItemEnded(int index, bool success);
    void AllDone();

    std::unique_ptr<Events> events_;
    std::unique_ptr<CInstallWorker> worker_;
};

// INSTALL.: content lines (text and icon) from NUM_OF_CONTENT and
// CONTENT_RECT_n; the selected items take them in order, the line after
// them shows STR_SYSTEMUPDATE (the last line, once its item has ended,
// when there are more items than lines).
class CInstallPage : public CInstallRunPage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 136;
    static constexpr int kCancelId = 1013;
    static constexpr int kIconSize = 32;

    explicit CInstallPage(CPageContext& context);

    bool InitPageControls() override;
    QLabel* LineText(int line) const;
    QLabel* LineIcon(int line) const;
    int LineCount() const { return static_cast<int>(lines_.size()); }

protected:
    void ShowRunStart(const std::vector<InstallWorkItem>& work) override;
    void ShowItemStarting(const std::string&) override {}
    void ShowItemEnded(int index, bool success, const std::string& text) override;
    void ShowSystemUpdate() override;
    void EndRun(bool updated) override;
    bool ReportsItemStart() const override { return false; }
    void NoteFailure(CInstallRun& run, int index) override;

private:
    struct ContentLine {
        QLabel* text = nullptr;
        QLabel* icon = nullptr;
        int item = -1;
    };
    void CreateLines();
    void Animate();

    std::vector<ContentLine> lines_;
    int current_ = 0;
    int updateLine_ = -1;  // the line of the final update while it runs
    int frame_ = 0;
    QTimer animation_;
};

// INSTALL1.: the state line, a result line per item with its animated
// icon, and the progress bar (CInstallProgressModel); a summary of the
// failed items at the end with SHOW_INST_ERROR.
class CInstallPage1 : public CInstallRunPage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 146;
    static constexpr int kProgressId = 1060;
    static constexpr int kStateId = 1061;
    static constexpr int kResultsId = 1064;
    static constexpr int kIconSize = 16;
    static constexpr int kProgressMs = 1000;
    static constexpr int kEndPauseMs = 1000;

    explicit CInstallPage1(CPageContext& context);

    bool InitPageControls() override;
    QTreeWidget* Results() const { return results_; }
    QProgressBar* Progress() const { return progress_; }

protected:
    void ShowRunStart(const std::vector<InstallWorkItem>& work) override;
    void ShowItemStarting(const std::string& text) override;
    void ShowItemEnded(int index, bool success, const std::string& text) override;
    void ShowSystemUpdate() override;
    void EndRun(bool updated) override;
    bool ReportsItemStart() const override { return true; }
    void NoteFailure(CInstallRun& run, int index) override;

private:
    QTreeWidgetItem* AddResultLine(const std::string& text);
    void Animate();
    void Finish();

    QLabel* state_ = nullptr;
    QTreeWidget* results_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QTreeWidgetItem* animated_ = nullptr;
    std::string errorTitle_;
    CInstallProgressModel model_;
    int frame_ = 0;
    QTimer progressTimer_;
    QTimer animation_;
};
