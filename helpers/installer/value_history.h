// The installer library's entries in the run's history, the journal the
// installer undoes on rollback and removal (the lists of
// records/history_kind.h, the texts of records/replaced_entry.h).
#pragma once

#include "records/history_kind.h"

#include <string>

namespace helper {

// Enters the write of value `name` of `key` (below HKEY_LOCAL_MACHINE)
// in the history of the run whose installing key is `installingKey`,
// before the value is written. Nothing when the product's history (this
// run's or the installed one) holds that value already: its first entry
// still tells what was there before the product. Otherwise a value that
// does not exist is entered as a value, which undoing deletes, and one
// that exists as a replaced value with its type and data, which undoing
// writes back. False when the entry cannot be written: the value must
// then stay unwritten.
bool RecordValueWrite(const std::string& installingKey, const std::string& key, const std::string& name);

// Enters `text` in the list of `kind` of the run's history before the
// thing it names is made. False when the entry cannot be written: the
// thing must then stay unmade.
bool RecordCreation(const std::string& installingKey, HistoryKind kind, const std::string& text);

}  // namespace helper
