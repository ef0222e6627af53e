// One entry of a history list seen as the change it records: each knows
// how to undo itself. Undo is idempotent: undoing a change that never
// happened or was undone already (the file is gone, the key was deleted)
// succeeds without touching anything, so an entry recorded just before
// its change, a run killed half-way and an undo repeated after a crash all
// come out the same.
#pragma once

#include "records/history_kind.h"
#include "records/undo_guard.h"

#include <memory>
#include <string>

class CLog;

struct CUndoContext {
    const CFileUndoOps& files;
    const CUndoGuard& guard;
    CLog& log;
};

class CHistoryOperation {
public:
    virtual ~CHistoryOperation() = default;

    HistoryKind Kind() const { return kind_; }
    // The entry's text as recorded.
    const std::string& Text() const { return text_; }

    // True when nothing of the change remains afterwards; false when an
    // entry is malformed, refused or the change could not be taken back.
    virtual bool Undo(const CUndoContext& context) const = 0;

protected:
    CHistoryOperation(HistoryKind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

private:
    HistoryKind kind_;
    std::string text_;
};

std::unique_ptr<CHistoryOperation> MakeHistoryOperation(HistoryKind kind, std::string text);

// A file's path as it is spelled on disk, as far as it exists. The journal
// may record a path in upper case; each look-up of such a path matches
// every folder on the way by listing it, while one spelled as on disk is
// answered at once.
std::string OnDiskSpelling(const std::string& path);
