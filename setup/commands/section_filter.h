// Whether a command section applies to this system and language: the keys
// SUPPORTED_OS, UNSUPPORTED_OS (platform keys) and SUPPORTED_LANG,
// UNSUPPORTED_LANG (language abbreviations) of the section, each a list
// separated by ",". A missing or empty key imposes nothing.
#pragma once

#include <string>

class CInstallEnv;

bool IsSectionForThisSystem(const CInstallEnv& env, const std::string& section);
