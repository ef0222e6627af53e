// The language list (LANG.): a drop-down of the languages its
// DATA_SECTION (data file) lists, each named by the message that the
// line names, taken from that language's own string file. Choosing an
// entry posts CT_CHANGE_LANG for it.
#pragma once

#include "wizard/page_config.h"

#include <QComboBox>

#include <string>
#include <vector>

class CWizardPage;

class CLanguageList : public QComboBox {
    Q_OBJECT
public:
    static constexpr size_t kMaxEntries = 50;

    CLanguageList(const OBJECT_INFO& object, CWizardPage& page);

    // The abbreviation of each entry, in list order.
    const std::vector<std::string>& Abbreviations() const { return abbreviations_; }

private:
    void Fill(const OBJECT_INFO& object);
    void SelectCurrentLanguage();
    void Choose(int index);

    CWizardPage& page_;
    std::vector<std::string> abbreviations_;
};

// The language id whose abbreviation (LANGUAGE_ABBR of the data file, else
// the built-in table) is `abbreviation`: a language of PROGRAM_LANG_INFO
// first, else a primary language; 0 when none is.
uint16_t LanguageIdOf(const CInstallEnv& env, const std::string& abbreviation);
