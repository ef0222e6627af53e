// The pages that name the printers: the list of the run's printers with a
// name, port, default and share cell per row (SET_PRINTER.), and the one
// printer's name with the default-printer question (SET_PRINTER1.).
// Nothing reaches the printer list before Next, which also records each
// printer's share choice in its item's record; names the spooler would
// refuse never leave the page.
#pragma once

#include "printers/printer_data.h"
#include "wizard/wizard_page.h"

#include <vector>

class CMyPrinter;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QTreeWidget;

class CSetPrinterPage : public CWizardPage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 144;
    static constexpr int kListId = 1044;
    static constexpr int kServerId = 1045;
    static constexpr int kNextId = 1004;
    // The ids of a row's controls: the base plus the row number.
    static constexpr int kNameEditBase = 0x1000;
    static constexpr int kDefaultRadioBase = 0x2000;
    static constexpr int kShareBoxBase = 0x3000;
    static constexpr int kShareEditBase = 0x4000;
    static constexpr int kPortListBase = 0x5000;
    static constexpr int kMaxNameLength = 220;
    static constexpr int kMaxShareLength = 8;

    explicit CSetPrinterPage(CPageContext& context);
    bool InitPageControls() override;
    bool EnterPage(const std::string& parameter) override;

private:
    struct Row {
        PrinterData record;
        QLineEdit* name = nullptr;
        QComboBox* port = nullptr;
        QRadioButton* isDefault = nullptr;
        QCheckBox* share = nullptr;
        QLineEdit* shareName = nullptr;
    };

    void AddPrinterRow(const PrinterData& record, const std::vector<std::string>& ports);
    void SetAllShares(bool on);
    void ShareToggled(Row& row, bool on);
    // Removes the characters from the edit; true when any was there.
    bool RemoveCharacters(QLineEdit& edit, const char* characters);
    void Warn(const char* key);
    bool ReadPrinterRow(size_t row, const std::string& currentName, PrinterData& work);
    void Next();

    QTreeWidget* list_ = nullptr;
    QCheckBox* server_ = nullptr;
    std::vector<Row> rows_;
};

class CSetPrinter1Page : public CWizardPage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 148;
    static constexpr int kNameId = 1073;
    static constexpr int kQuestionId = 1002;
    static constexpr int kYesId = 1071;
    static constexpr int kNoId = 1072;
    static constexpr int kNextId = 1004;
    static constexpr int kMaxNameLength = 220;

    explicit CSetPrinter1Page(CPageContext& context);
    bool InitPageControls() override;
    bool EnterPage(const std::string& parameter) override;

    // The system's local printers are all printers of this run.
    bool AllPrintersAreNew() const;

private:
    void NameEdited();
    void Warn(const std::string& text);
    void Next();

    QLineEdit* name_ = nullptr;
    QAbstractButton* yes_ = nullptr;
    QAbstractButton* no_ = nullptr;
    std::string currentName_;
    std::string invalidNameText_;
    std::string usedNameText_;
};
