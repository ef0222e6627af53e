// Registry changes journaled before they are made, in the installing
// history: the keys a write creates and the values it writes, new ones and
// ones written over. Each call returns false, having changed nothing, when
// its entry cannot be written; the caller then leaves the change unmade.
#pragma once

#include "machine/registry.h"

#include <string>

class CHistoryJournal;

// Every level of `key` below `root` that does not exist yet, outermost
// first, as a key entry: undoing removes them deepest first, each only
// while nothing else lies below it.
bool JournalKeyCreation(const CHistoryJournal& journal, MKEY root, const std::string& key);

// The write of value `name` of `key`. Nothing when the product's journal
// holds that value already: its first entry still tells what was there
// before the product, and a second would only bring back the product's
// own earlier data. Otherwise a value that does not exist is entered as a
// value (undo deletes it), one that exists as a replaced value with its
// type and data (undo writes them back).
bool JournalValueWrite(const CHistoryJournal& journal, MKEY root, const std::string& key, const std::string& name);

// Whether the product's journal records that value `name` of `key` (with
// an empty name: any value of `key`) was there before the product wrote
// over it: such a value, and its key, are not the product's to delete.
bool ExistedBeforeProduct(const CHistoryJournal& journal, MKEY root, const std::string& key,
                          const std::string& name);
