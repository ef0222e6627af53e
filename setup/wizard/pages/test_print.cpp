/*
 * Turns the configured test page type into one of three print commands and sets up check boxes
 * from their object sections. A page reads its type with ReadTestPageType and later passes it to
 * PrintTestPage, which fetches the texts from the page's configuration at that moment.
 * ConfigureCheckBox stands apart from the printing and handles placing, colour and initial tick.
 */
#include "wizard/pages/test_print.h"

#include "commands/cmd_operator.h"
#include "env/env_text.h"
#include "env/install_env.h"
#include "profile/text.h"
#include "wizard/pages/choice_buttons.h"
#include "wizard/wizard_page.h"

#include <QAbstractButton>
#include <QApplication>

TestPageType TestPageTypeOf(const std::string& text)
{
    // For example, \"prn\" in quotes with blanks around it is trimmed to prn and raised to PRN,
    // which selects kPrnTestPage.
    const std::string type = UpperCase(std::string(profile_text::Trim(text, " \"\t", " \"\t")));
    if (type == "PRN")
        return kPrnTestPage;
    if (type == "WMF")
        return kMetaTestPage;
    return kStandardTestPage;
}

TestPageType ReadTestPageType(const CWizardPage& page)
{
    std::string type;
    page.Config().GetString("TEST_PAGE_TYPE", type);
    // The first 259 characters take part in the comparison; an empty text ends as the standard
    // test page.
    return TestPageTypeOf(type.substr(0, 259));
}

void PrintTestPage(CWizardPage& page, TestPageType type)
{
    const std::string printer;
    const auto read = [&page](const char* key) {
        std::string value;
        page.Config().GetString(key, value);
        return value;
    };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CCmdOperator& commands = page.Context().commands;
    switch (type) {
    case kStandardTestPage:
        // The strings that read returns live until the whole call expression ends, so their
        // c_str() pointers hold while RunCommand runs and no longer.
        commands.RunCommand("CT_PRINT_TEST_PAGE", printer.c_str(), read("TESTPAGE_STRING").c_str(),
                            read("TESTPAGE_URL").c_str(), read("TESTPAGE_BITMAP").c_str());
        break;
    case kPrnTestPage:
        commands.RunCommand("CT_PRINT_PRN_TEST_PAGE", printer.c_str(), read("TESTPAGE_FILE").c_str());
        break;
    case kMetaTestPage:
        commands.RunCommand("CT_PRINT_META_TEST_PAGE", printer.c_str(), read("TESTPAGE_FILE").c_str());
        break;
    }
    QApplication::restoreOverrideCursor();
}

bool ConfigureCheckBox(CWizardPage& page, const char* key, QAbstractButton* box)
{
    if (!page.ConfigureFixedControl(key, box))
        return false;
    std::string section;
    // A control that was placed but has no section of its own keeps its colour and tick, and still
    // counts as configured.
    if (!page.Config().GetObjectSection(key, section))
        return true;
    const CProfileFile& profile = page.Context().env.ConfigureProfile();
    const CPageConfig& config = page.Config();
    DWORD colour = 0;
    SetButtonBackground(box, profile.GetColor(config.KeySection(section, "BACK_COLOR").c_str(),
                                              "BACK_COLOR", colour)
                                 ? std::optional<DWORD>(colour)
                                 : std::nullopt);
    DWORD initial = 0;
    // Sets the tick both ways: CHECK_BOX_INIT = 1 checks the box, while 0 or a number that cannot
    // be read clears it.
    box->setChecked(profile.GetNumber(config.KeySection(section, "CHECK_BOX_INIT").c_str(),
                                      "CHECK_BOX_INIT", initial) &&
                    initial != 0);
    return true;
}
