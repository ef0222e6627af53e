// The base of the pages that show the printer search's result: starting a
// search on the search's worker thread, the searching window meanwhile,
// and the results message that brings the result back to the page as a
// queued Qt event. The page is disabled while it waits; leaving it (or
// its end) stops the waiting, and a result that comes later is dropped.
#pragma once

#include "wizard/wizard_page.h"

#include <functional>
#include <memory>
#include <mutex>

class CMyPrinter;
class CNetworkPrinter;
class CPrinterSearch;
class QTreeWidget;

// The page's results message: its parameter is 1 when the search found
// anything.
inline constexpr uint32_t kWmSearchResults = 0x7F6;

// Where a search's worker posts its result: the page while it waits, no
// one once it stopped waiting. Shared by the page and the worker.
class CSearchReceiver {
public:
    explicit CSearchReceiver(QObject* target) : target_(target) {}
    void Detach();
    // Posts `message` with 1 for a true result.
    void Post(uint32_t message, bool result);

private:
    std::mutex mutex_;
    QObject* target_;
};

class CSearchPage : public CWizardPage {
    Q_OBJECT
public:
    static constexpr int kListId = 1031;
    static constexpr int kUpdateId = 1032;
    static constexpr int kNextId = 1004;

    CSearchPage(CPageContext& context, int templateId);
    ~CSearchPage() override;

    void LeavePage() override;
    void HandleMessage(uint32_t message, uintptr_t param, const std::string& text) override;
    bool IsWaiting() const { return receiver_ != nullptr; }

protected:
    bool event(QEvent* event) override;

    // Starts a search: Next off, the searching window of SEARCH_DLG shown,
    // the page disabled until the results message.
    void StartSearch();
    virtual void SearchResults(bool found) = 0;
    // Other work of the search's worker, waited for as a search is: `start`
    // queues it with the function that posts `message` when it ends (1 for
    // success). False when this page waits already or the work did not start.
    using WorkDone = std::function<void(bool result)>;
    bool StartWork(uint32_t message, const std::function<bool(WorkDone)>& start);
    // The waited-for message arrived, or the page stops waiting: the
    // searching window hidden, the page enabled.
    void StopWaiting();

    // The list (1031) with the titles COLUMN_NAME_0.. of the section that
    // FIXED_CTL_LIST names.
    void ConfigureList(int columns);
    // The button's click runs `handler` (after dropping older connections).
    void OnClicked(QWidget* button, std::function<void()> handler);
    void EnableNext(bool enable);
    // Posts a command of that type with one parameter.
    void PostCommandOf(const char* type, const std::string& parameter);
    // A text of the page section, else its base section.
    std::string PageText(const char* key) const;

    CMyPrinter* Printers() const { return context_.printers; }
    CNetworkPrinter* Network() const { return context_.network; }
    CPrinterSearch* Search() const { return context_.printerSearch; }

    QTreeWidget* list_ = nullptr;
    QWidget* next_ = nullptr;
    QWidget* update_ = nullptr;

private:
    void ShowSearchWindow();
    void HideSearchWindow();

    std::shared_ptr<CSearchReceiver> receiver_;
    std::unique_ptr<CWizardPage> searchWindow_;
};
