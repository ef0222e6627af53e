// The system's own test page, printed when the package's test-page helper
// reports that it could not print one.
//
// Until the machine layer has a spooler interface, CSpoolFolderTestPage
// stands in for it: each request becomes a file TESTPAGE_<n>.txt in
// C:\Windows\System32\spool\TESTPAGES\ of the machine root, holding the
// line "Printer=<name>". A real back end replaces it through
// CCmdOperator::SetSystemTestPage.
#pragma once

#include <string>

class CSystemTestPage {
public:
    virtual ~CSystemTestPage() = default;
    // True when the test page was handed to the printer `printer`.
    virtual bool Print(const std::string& printer) = 0;
};

class CSpoolFolderTestPage : public CSystemTestPage {
public:
    static constexpr const char* kFolder = "C:\\Windows\\System32\\spool\\TESTPAGES";

    bool Print(const std::string& printer) override;
};
