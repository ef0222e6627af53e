// Text files a page shows (a text box's TEXT_FILE, the agreement): read
// through the machine layer, decoded as UTF-8 when they are valid UTF-8 or
// start with its byte-order mark (which is dropped), else in the code page
// of the run's language (code_page::ToUtf8).
#pragma once

#include <QString>

#include <cstdint>
#include <string>

class CInstallEnv;

// The bytes of a file by its Windows-form path; the system error, 0 on success.
uint32_t ReadTextFileBytes(const std::string& path, std::string& bytes);
QString DecodeText(const CInstallEnv& env, const std::string& bytes);
