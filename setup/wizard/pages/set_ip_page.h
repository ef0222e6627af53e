// SET_IP.: the network settings of a device found by the search (hardware
// address, IP address, subnet mask, gateway). Sending new settings finds
// the device on the network again, so it runs on the search's worker with
// the searching window shown, and what the page does after it (search
// again, open the device's web page, or make its port on Next) waits for
// its answer.
#pragma once

#include "wizard/pages/search_page.h"

class QLineEdit;

class CSetIpPage : public CSearchPage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 143;
    // The answer of the settings sent to the device: 1 when it took them.
    static constexpr uint32_t kWmSetIpDone = 0x801;

    explicit CSetIpPage(CPageContext& context);
    bool InitPageControls() override;
    bool EnterPage(const std::string& parameter) override;
    void HandleMessage(uint32_t message, uintptr_t param, const std::string& text) override;

private:
    struct Values {
        std::string mac, ip, subnetMask, gateway;
    };
    // What follows the settings once the device took them.
    enum class AfterApply { kSearchAgain, kLaunchEws, kNext };

    void SearchResults(bool found) override;
    void RowSelected();
    void UpdateButtons(bool afterSelection);
    void MacEdited();
    Values Shown() const;
    void Show(const Values& values);
    bool Differs() const;
    std::string Message(int which, const char* key) const;
    int ShowMessage(const std::string& text, uint32_t style);
    // Checks the shown values, asks, and sends them on the worker; false
    // when nothing was sent.
    bool Apply(AfterApply after);
    void Applied(bool done);
    void OpenEws();
    void MakePort();
    void LaunchEws();
    void Next();

    QLineEdit* mac_ = nullptr;
    QLineEdit* ip_ = nullptr;
    QLineEdit* subnet_ = nullptr;
    QLineEdit* gateway_ = nullptr;
    QWidget* setConfigure_ = nullptr;
    QWidget* ews_ = nullptr;
    Values remembered_;
    Values sent_;
    AfterApply after_ = AfterApply::kSearchAgain;
    bool openEwsAfterNext_ = false;
};
