/*
 * Carries a language change through the environment: the choice itself, the registry records, the
 * string and configure files, the options and finally the wizard. SetLanguage drives the sequence
 * and serves both start-up and a change made by the user; only the latter rebuilds the pages.
 * runOpen_ holds the registry writes back until OpenRun, which then writes the current language.
 */
#include "env/install_env.h"

#include "log/log.h"
#include "machine/directories.h"
#include "machine/files.h"
#include "profile/code_page.h"
#include "registry/registry.h"
#include "ui/ui_port.h"

bool CInstallEnv::SetLanguage(uint16_t languageId, bool atRunTime)
{
    ui_.BeginWaitCursor();
    bool force = false;
    // Zero asks for the language of the earlier installation. If there is no record, the id stays
    // 0 and ChooseLanguage takes the system language.
    if (languageId == 0) {
        uint32_t recorded = 0;
        if (!registryKeys_.installed.empty() &&
            CRegistry::GetValue(registryKeys_.installed.c_str(), "LangCode", &recorded,
                                HKEY_LOCAL_MACHINE, sizeof(recorded)) == 0)
            languageId = static_cast<uint16_t>(recorded);
        // Forced, because the recorded id may equal the current orgId and would otherwise be taken
        // as no change.
        force = true;
    }
    const bool changed = language_.ChooseLanguage(data_, languageId, force, log_);
    // At start-up the files must be loaded even if the language stays the same; at run time an
    // unchanged language skips the whole reload.
    if (!atRunTime || changed) {
        if (runOpen_)
            WriteLanguageRecords();
        SwitchLanguageFiles(language_.abbreviation);
        // Must precede the refresh, which reads rightAlign from the options.
        ReadOptions();
        if (reloadNetworkTexts_)
            reloadNetworkTexts_();
        if (atRunTime)
            RefreshAfterLanguageChange();
    }
    ui_.EndWaitCursor();
    return true;
}

void CInstallEnv::OpenRun()
{
    // From here on SetLanguage writes the records itself; the call below catches up on the choice
    // made before.
    runOpen_ = true;
    WriteLanguageRecords();
}

void CInstallEnv::WriteLanguageRecords() const
{
    // Without a model (MAIN_ONLY) there is no record key to write under.
    if (registryKeys_.installing.empty())
        return;
    const char* key = registryKeys_.installing.c_str();
    // Stores the language asked for, not the mapped one, as a 32-bit number, the size SetLanguage
    // reads LangCode with.
    CRegistry::SetValue(key, "LangCode", uint32_t{language_.orgId}, HKEY_LOCAL_MACHINE);
    CRegistry::SetValue(key, "LangAbbr", language_.abbreviation.c_str(), HKEY_LOCAL_MACHINE);
    CRegistry::SetValue(key, "STR_FILE", stringFilePath_.c_str(), HKEY_LOCAL_MACHINE);
}

void CInstallEnv::SwitchLanguageFiles(const std::string& abbreviation)
{
    stringFilePath_ = StringFileFor(abbreviation);
    // A string file that is not UTF-8 is in the code page of its language.
    uint16_t stringLanguage = language_.id;
    // A directory of that name does not count as a string file. The English file then takes its
    // place, and the code page follows it, so that the file is not decoded by the rules of the
    // language it replaced.
    if (!machine::FileExists(stringFilePath_) || machine::DirectoryExists(stringFilePath_)) {
        stringFilePath_ = StringFileFor(language_.LookupLanguageText(CLanguageInfo::kEnglish,
                                                                     "LANGUAGE_ABBR"));
        stringLanguage = CLanguageInfo::kEnglish;
    }
    // Without a backslash find_last_of gives npos, and adding 1 wraps to 0, so the whole path is
    // the name.
    stringFileName_ = stringFilePath_.substr(stringFilePath_.find_last_of('\\') + 1);

    // For "EN" this asks for CONFIGURE_FILE.EN, then CONFIGURE_FILE, then the default name. If the
    // resulting file cannot be read, the configure profile already loaded stays in use.
    const std::string languageKey = "CONFIGURE_FILE." + abbreviation;
    const std::string configure = ResolveFileName(
        ConfiguredFile(languageKey.c_str(), "CONFIGURE_FILE", ".\\data\\zninst.zni"), true);
    if (!configure.empty()) {
        configureFilePath_ = configure;
        configure_.Reload(configureFilePath_);
    }

    const unsigned codePage = code_page::OfLanguage(stringLanguage);
    // The code pages are set before the string file is read again, so that its texts are decoded
    // for the new language.
    for (CProfileFile* profile : {&command_, &configure_, &data_, &string_})
        profile->SetMessageCodePage(codePage);
    string_.SetMainCodePage(codePage);
    command_.ReloadMessages(stringFilePath_);
    configure_.ReloadMessages(stringFilePath_);
    data_.ReloadMessages(stringFilePath_);
    // The string file serves string_ twice, as its own content and as its message source; the
    // other three profiles take only their messages from it.
    string_.Reload(stringFilePath_);
    string_.ReloadMessages(stringFilePath_);

    log_.Write("Set Language : String file\t\t= %s", stringFileName_.c_str());
    log_.Write("Set Language : Configure file\t\t= %s", configureFilePath_.c_str());
}

void CInstallEnv::RefreshAfterLanguageChange()
{
    ui_.BeginWaitCursor();
    const bool progressShown = ui_.ShowProgressWindow("CHANGE_LANG_WIN");
    // The wizard stays hidden while its direction, background, items and pages change, and the
    // items are reloaded before the pages are rebuilt.
    ui_.ShowWizard(false);
    ui_.SetRightToLeft(options_.rightAlign);
    ui_.UpdateBackground();
    if (reloadItems_)
        reloadItems_();
    ui_.RebuildPages();
    // Closed only if it was opened here.
    if (progressShown)
        ui_.CloseProgressWindow();
    ui_.ShowWizard(true);
    // Posted after the wizard is visible again, to open a page in the rebuilt set.
    ui_.PostToWizard(kWmWizardOpenPage, 0, {});
    ui_.EndWaitCursor();
}
