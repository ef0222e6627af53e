// The reader through which the installer reads every configuration value:
// one profile plus the MESSAGES section of the current string file. Text
// reads replace "@key@" message references and, when asked, the "$"
// macros of the installer environment.
#pragma once

#include "profile/profile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class CInstallEnv;

class CProfileFile {
public:
    static constexpr size_t kValueSize = 16384;  // bytes, with the closing NUL

    explicit CProfileFile(const CInstallEnv& env);
    CProfileFile(const CProfileFile&) = delete;
    CProfileFile& operator=(const CProfileFile&) = delete;

    // Loads the main file (when named) with its defined-strings file, and
    // the message file (when named). True when a main file was named.
    bool Open(const std::string& file, const std::string& definedFile,
              const std::string& messageFile, bool escapes);
    bool ReloadMessages(const std::string& file);
    bool Reload(const std::string& file);
    // The code page of the message file, and of the main file, when they
    // are not UTF-8 (code_page::ToUtf8); the next load applies it.
    void SetMessageCodePage(unsigned codePage) { message_.SetCodePage(codePage); }
    void SetMainCodePage(unsigned codePage) { main_.SetCodePage(codePage); }

    // A value with message references replaced and, with `expand`, macros
    // expanded for the given language (0 and empty texts: the current one).
    bool GetString(const char* section, const char* key, std::string& value, bool expand = true,
                   uint16_t languageId = 0, const std::string& languageAbbr = {},
                   const std::string& languageDir = {}) const;
    // Every line of the section ("key = value", or the key alone) treated as
    // GetString treats a value, as long as they fit 16 KB together. False
    // for a missing section; true and nothing while remote install is on.
    bool GetKeyList(const char* section, std::vector<std::string>& entries,
                    uint16_t languageId = 0, const std::string& languageAbbr = {},
                    const std::string& languageDir = {}) const;

    // The numbers n of the section's keys `prefix`n (n in decimal digits,
    // the prefix in any case), ascending and each once: the members of a
    // numbered list that really exist, whatever count the file claims.
    // Reads the keys themselves, so remote install does not hide them and
    // no listing size cuts them off.
    std::vector<DWORD> NumberedKeys(const char* section, std::string_view prefix) const;

    bool GetNumber(const char* section, const char* key, DWORD& value) const;
    bool GetSize(const char* section, const char* key, SIZE& value) const;
    bool GetPoint(const char* section, const char* key, POINT& value) const;
    bool GetRect(const char* section, const char* key, RECT& value) const;
    bool GetColor(const char* section, const char* key, DWORD& value) const;

    // The section names separated by spaces (at most 16 KB).
    bool GetSectionList(std::string& names) const;
    bool HasSection(const std::string& name) const;
    // The most specific platform, language and connection variant of
    // `base` that exists in this profile.
    bool FindPlatformSection(const std::string& base, std::string& result) const;

    bool IsLoaded() const { return loaded_; }
    bool IsMessageLoaded() const { return messageLoaded_; }
    const std::string& FilePath() const { return filePath_; }
    const std::string& MessageFilePath() const { return messageFilePath_; }

private:
    void ReplaceMessages(std::string& text) const;
    // The words of GetSectionList in upper case, kept until the file is
    // loaded again: pages look sections up platform-first thousands of
    // times while they are built.
    const std::unordered_set<std::string>& SectionWords() const;

    const CInstallEnv& env_;
    mutable CProfile main_;
    mutable CProfile message_;
    std::string filePath_;
    std::string messageFilePath_;
    std::string definedFilePath_;
    bool loaded_ = false;
    bool messageLoaded_ = false;
    bool escapes_ = false;
    mutable std::optional<std::unordered_set<std::string>> sectionWords_;
};
