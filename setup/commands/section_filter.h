// Whether a section of the command file applies to this system: its
// SUPPORTED_OS / UNSUPPORTED_OS lists against the platform key and its
// SUPPORTED_LANG / UNSUPPORTED_LANG lists against the language
// abbreviation. A missing or empty list imposes nothing.
#pragma once

#include <string>

class CInstallEnv;

bool IsSectionForThisSystem(const CInstallEnv& env, const std::string& section);
