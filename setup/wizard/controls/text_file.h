// Text files a page shows (a text box's TEXT_FILE, the agreement): read
// through the machine layer, decoded as UTF-8 when they are valid UTF-8
// (a byte-order mark is dropped), else as windows-1252.
#pragma once

#include <QString>

#include <cstdint>
#include <string>

// The bytes of a file by its Windows-form path; the system error, 0 on success.
uint32_t ReadTextFileBytes(const std::string& path, std::string& bytes);
QString DecodeText(const std::string& bytes);
