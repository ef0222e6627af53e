// Prints a registry key tree for people: one line a key, indented, values
// below their key in the dump file's notation.
#pragma once

#include "machine/registry.h"

#include <cstdio>
#include <string>

// Prints `path` below `root` (named `rootName`) and everything beneath it.
// Returns a Windows error number (the top key's).
uint32_t PrintRegistryTree(std::FILE* out, MKEY root, const std::string& rootName, const std::string& path);

// One value in the dump file's notation: "text", dword:0000002a, hex:01,02.
std::string FormatValue(uint32_t type, const std::string& data);
