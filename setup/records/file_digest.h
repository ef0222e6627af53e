// The digest by which the journal recognises a file it put in place.
#pragma once

#include <string>

// The SHA-256 of a file's content in lower-case hex; empty when the file
// cannot be read (missing, a directory, no permission).
std::string FileDigest(const std::string& windowsPath);
