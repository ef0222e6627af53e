// The page kinds: a dialog section's name holds the prefix of its kind
// ("NORMAL.", "LICENSE.", "FINISH." ...), found anywhere in the name; the
// first prefix of the table that is found decides.
#pragma once

#include <memory>
#include <string>

class CWizardPage;
struct CPageContext;

struct PageKind {
    const char* prefix;
    int templateId;
};

// Null when the name holds no prefix of a page kind.
const PageKind* FindPageKind(const std::string& sectionName);
// A page object of the section's kind, not yet configured; null when the
// name is of no page kind.
std::unique_ptr<CWizardPage> CreatePageOfKind(const std::string& sectionName, CPageContext& context);
