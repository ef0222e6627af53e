// What the finish page and the test page page share: the test page's type
// (TEST_PAGE_TYPE), its printing through the print commands, and the check
// boxes configured from an object section.
#pragma once

#include <string>

class CWizardPage;
class QAbstractButton;

enum TestPageType { kStandardTestPage = 0, kPrnTestPage = 1, kMetaTestPage = 2 };

// Trimmed of blanks, double quotes and tabs and compared without case:
// "PRN" and "WMF"; anything else is the standard test page.
TestPageType TestPageTypeOf(const std::string& text);
// The page's TEST_PAGE_TYPE (260 characters at most).
TestPageType ReadTestPageType(const CWizardPage& page);

// Runs the print command of the type with the texts the page's section
// gives for it, under the wait cursor: CT_PRINT_TEST_PAGE (TESTPAGE_STRING,
// TESTPAGE_URL, TESTPAGE_BITMAP), CT_PRINT_PRN_TEST_PAGE or
// CT_PRINT_META_TEST_PAGE (TESTPAGE_FILE). The printer is left to the
// command's handler, which takes the default printer.
void PrintTestPage(CWizardPage& page, TestPageType type);

// Places a check box from the object section a key names; BACK_COLOR there
// colours it and a non-zero CHECK_BOX_INIT checks it. False when the key is
// absent (the box is hidden).
bool ConfigureCheckBox(CWizardPage& page, const char* key, QAbstractButton* box);
