// The environment's texts and switches as they stood at one moment, as a
// plain value: what a worker thread reads instead of the live environment.
#pragma once

#include "env/env_records.h"

#include <cstdint>
#include <string>

struct CInstallEnvSnapshot {
    std::string sourceDir;
    std::string destinationDir;
    std::string destinationInstallDir;
    std::string osDir;
    std::string osDefine;
    std::string port;
    std::string ipAddress;
    bool portKnown = false;
    bool printerInstalled = false;
    bool deviceFound = false;
    bool alreadyInstalled = false;

    uint16_t languageId = 0;
    uint16_t orgLanguageId = 0;
    std::string languageAbbr;
    std::string orgLanguageAbbr;
    std::string languageDir;
    std::string orgLanguageDir;

    std::string version;
    std::string installerName;
    std::string dataFilePath;
    std::string configureFilePath;
    std::string stringFilePath;
    std::string stringFileName;

    CInstallOptions options;
    CSystemDirs systemDirs;
    CModelInfo model;
    CRegistryKeys registryKeys;

    // Replaces the "$" macros with the values of this snapshot; a language
    // id of 0 and empty texts stand for the snapshot's language.
    std::string ExpandMacros(const std::string& text, uint16_t language = 0,
                             const std::string& abbreviation = {},
                             const std::string& directory = {}) const;
};
