// Registry sections of the command file: ROOTKEY ("HKCU" anywhere in it
// selects the current user, anything else the local machine), KEYNAME and
// any number of "VALUE = type, name, data" lines; DELETE_KEY removes the
// key after its values.
#pragma once

#include <string>

class CInstallEnv;

// CT_ADDREG: writes every VALUE line (REG_DWORD numbers, other types text).
bool AddRegistrySection(CInstallEnv& env, const std::string& section);
// CT_DELREG: deletes every VALUE line's value (the name, or the only
// field), then the key when DELETE_KEY is non-zero.
bool DeleteRegistrySection(CInstallEnv& env, const std::string& section);
