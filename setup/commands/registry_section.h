// Registry sections of the command file: ROOTKEY ("HKCU" anywhere in it
// selects the current user, anything else the local machine), KEYNAME and
// any number of "VALUE = type, name, data" lines; DELETE_KEY removes the
// key after its values.
#pragma once

#include <string>

class CHistoryJournal;
class CInstallEnv;

// CT_ADDREG: writes every VALUE line (REG_DWORD numbers, other types text).
// The keys it creates and the values it writes, and what those held before,
// enter `history` first, so undoing the run takes them back; a value whose
// entry cannot be written is not written, and the command stops, failing.
bool AddRegistrySection(CInstallEnv& env, const std::string& section, const CHistoryJournal& history);
// CT_DELREG: deletes every VALUE line's value (the name, or the only
// field), then the key when DELETE_KEY is non-zero. A value that `history`
// records as there before the product, and the key holding it, stay.
bool DeleteRegistrySection(CInstallEnv& env, const std::string& section, const CHistoryJournal& history);
