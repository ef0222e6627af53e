// The file primitives of the copy and delete engine. Paths are in Windows
// form; every change goes through the machine layer's write gate. Each
// call returns whether it reached its goal; single failures are not
// logged, the sections and the copy list simply go on with the next file.
//
// `history`, where given, receives every file copied and every directory
// created, so an uninstall can remove them, and keeps what a copy writes
// over (see CCopyJournal); null records nothing. The entry is written
// before the change; a change whose entry cannot be written is not made,
// and a file's entry is taken back when its copy fails.
//
// The copies stop between two files once the run is cancelled
// (machine::CancelRequested) and then report failure.
#pragma once

#include <string>

class CCopyJournal;
class CHistoryJournal;

// Copies over an existing destination (a read-only one too), creating the
// destination's directory path when it is missing, and replacing a
// destination that is in use (see ReplaceFileInUse). Paths equal without
// regard to case are left alone. The copy is never left read-only.
bool CopyOneFile(const std::string& source, const std::string& destination,
                 const CHistoryJournal* history);
bool CopyOneFile(const std::string& source, const std::string& destination, CCopyJournal& journal);

// Copies the files of `source` into `destination` (created when missing),
// and with `descend` its subdirectories at every depth. The source is
// listed before anything is created, and a destination inside the source
// is refused (false), since the copy would take itself in without end.
// False also when the top directory cannot be made, the journal refuses
// an entry or the run is cancelled; a single file or subdirectory that
// cannot be copied does not stop the rest.
bool CopyDirectory(const std::string& source, const std::string& destination, bool descend,
                   const CHistoryJournal* history);
bool CopyDirectory(const std::string& source, const std::string& destination, bool descend,
                   CCopyJournal& journal);

// Whether `path` lies below `directory`, as the machine resolves both.
bool IsInsideDirectory(const std::string& path, const std::string& directory);

// Creates every missing directory of `path` below its drive's top.
// Directories that exist already are fine and are not recorded.
bool CreateDirectoryPath(const std::string& path, const CHistoryJournal* history);

// The copy step of CopyOneFile for a copy that is journaled already (or
// never is, with a null `journal`): see CopyOneFile.
bool CopyOverDestination(const std::string& source, const std::string& destination, CCopyJournal* journal);

// Deletes a file (read-only or not) and what copies to it cut short left
// beside it; one that cannot be deleted now goes at the machine's next
// start. True also when there was no such file.
bool DeleteOneFile(const std::string& path);

// Moves the file out of the way into the temporary directory and enters
// the moved file for deletion at the machine's next start.
bool DeleteAtRestart(const std::string& path);

// With `withParents`: deletes the tree, then the directory's parents while
// they are empty, never a drive's top. Without: removes the directory only
// when it is empty. False only for an empty path.
bool DeleteDirectory(const std::string& path, bool withParents);

// The path without one trailing "\", as directory paths are joined.
std::string WithoutTrailingSeparator(std::string path);

// Puts `source` in the place of `destination`, which is in use: the old
// file moves to the temporary directory and is deleted at the next start.
// On the Windows 9x family, where that move may fail, the copy waits in the
// temporary directory and the "rename" section of wininit.ini puts it in
// place at the next start.
bool ReplaceFileInUse(const std::string& source, const std::string& destination);
