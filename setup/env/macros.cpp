#include "env/install_env.h"

#include "log/log.h"
#include "machine/directories.h"
#include "machine/files.h"
#include "profile/text.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace {

std::string Hex4(uint16_t value)
{
    char text[8];
    std::snprintf(text, sizeof(text), "%04X", static_cast<unsigned>(value));
    return text;
}

}  // namespace

std::string CInstallEnvSnapshot::ExpandMacros(const std::string& text, uint16_t language,
                                              const std::string& abbreviation,
                                              const std::string& directory) const
{
    if (text.find('$') == std::string::npos)
        return text;
    const bool installed = alreadyInstalled;
    const std::vector<std::pair<const char*, std::string>> macros = {
        {"$LANG_ABBR$", abbreviation.empty() ? languageAbbr : abbreviation},
        {"$ORG_LANG_ABBR$", orgLanguageAbbr},
        {"$SRC_DIR$", sourceDir},
        {"$DEST_DIR$", destinationDir},
        {"$DEST_INST_DIR$", destinationInstallDir},
        {"$WIN_DIR$", systemDirs.windows},
        {"$SYS_DIR$", systemDirs.system},
        {"$INF_DIR$", systemDirs.inf},
        {"$OS_DIR$", osDir},
        {"$PROGRAM_FILES_DIR$", systemDirs.programFiles},
        {"$LANG_DIR$", directory.empty() ? languageDir : directory},
        {"$ORG_LANG_DIR$", orgLanguageDir},
        {"$DATA_FILE$", dataFilePath},
        {"$CONFIG_FILE$", configureFilePath},
        {"$STRING_FILE$", stringFilePath},
        {"$VERSION$", version},
        {"$INSTALLER_EXE$", installerName},
        {"$IP$", ipAddress},
        {"$STRING_FILE_NAME$", stringFileName},
        {"$PORT$", port},
        {"$LCID$", Hex4(language != 0 ? language : languageId)},
        {"$ORG_LCID$", Hex4(orgLanguageId)},
        {"$BOOL_INSTALLED$", installed ? "1" : "0"},
        {"$BOOL_!INSTALLED$", installed ? "0" : "1"},
    };
    std::string result = text;
    for (const auto& [token, value] : macros) {
        profile_text::ReplaceAll(result, token, value);
        if (result.size() >= CProfileFile::kValueSize)
            result.resize(CProfileFile::kValueSize - 1);
    }
    return result;
}

std::string CInstallEnv::ExpandMacros(const std::string& text, uint16_t languageId,
                                      const std::string& languageAbbr,
                                      const std::string& languageDir) const
{
    if (text.find('$') == std::string::npos)
        return text;
    return Snapshot().ExpandMacros(text, languageId, languageAbbr, languageDir);
}

std::string CInstallEnv::ResolveFileName(const std::string& name, bool mustExist) const
{
    // The source directory is put in first, so a name that starts with it
    // counts as the absolute path it is.
    std::string text = name;
    profile_text::ReplaceAll(text, "$SRC_DIR$", sourceDir_);

    std::string path;
    const bool driveOnly = text.size() == 2 && text[1] == ':';
    const bool driveAbsolute = text.size() >= 3 && text.compare(1, 2, ":\\") == 0;
    const bool unc = text.compare(0, 2, "\\\\") == 0;
    if (driveOnly || driveAbsolute || unc)
        path = text;
    else if (text.compare(0, 2, "..") == 0)
        path = sourceDir_.substr(0, sourceDir_.find_last_of('\\')) + text.substr(2);
    else if (text.compare(0, 1, ".") == 0)
        path = sourceDir_ + text.substr(1);
    else
        path = sourceDir_ + "\\" + text;

    if (mustExist && (!machine::FileExists(path) || machine::DirectoryExists(path))) {
        log_.Write("(%s) file does not exist.", path.c_str());
        return {};
    }
    return path;
}
