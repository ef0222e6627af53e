// Shortcut records: each shortcut section of the command file becomes a
// record "<installing key>\Shortcut\<section>", which the installer helper
// turns into a link (MyCreateShortCut); the link it reports is recorded so
// the uninstall removes it.
#pragma once

#include <string>
#include <vector>

class CInstallEnv;
class CInstallRecordsPort;

class CShortcuts {
public:
    CShortcuts(CInstallEnv& env, CInstallRecordsPort& records);

    // Writes the record of one section and remembers its name; false (and
    // nothing written) when the section has no NAME.
    bool WriteShortcutRecord(const std::string& section);
    // Creates every remembered shortcut whose section applies to this
    // system. Always true.
    bool CreateShortcuts();

    const std::vector<std::string>& Names() const { return names_; }

private:
    std::string RecordKey(const std::string& section) const;

    CInstallEnv& env_;
    CInstallRecordsPort& records_;
    std::vector<std::string> names_;
};
