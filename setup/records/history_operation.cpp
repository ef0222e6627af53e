#include "records/history_operation.h"

#include "log/log.h"
#include "machine/directories.h"
#include "machine/errors.h"
#include "machine/files.h"
#include "machine/paths.h"
#include "machine/reg_key.h"
#include "machine/registry_roots.h"
#include "machine/spooler.h"
#include "profile/text.h"
#include "records/file_digest.h"
#include "records/replaced_entry.h"
#include "registry/registry.h"

#include <optional>

namespace {

// Deleting what is not there is what undo wants.
bool Gone(uint32_t result)
{
    return result == machine::kSuccess || result == machine::kFileNotFound ||
           result == machine::kPathNotFound;
}

// "root\path\name": the value `name` of the key `path`; nothing for a
// text without both separators or with an unknown root.
struct ValuePlace {
    MKEY root;
    std::string key;
    std::string name;
};

std::optional<ValuePlace> SplitValuePlace(const std::string& text)
{
    const size_t first = text.find('\\');
    const size_t last = text.find_last_of('\\');
    if (first == std::string::npos || first == last)
        return std::nullopt;
    const machine::RegistryRoot* root = machine::FindRegistryRoot(text.substr(0, first), false);
    if (root == nullptr)
        return std::nullopt;
    return ValuePlace{root->key(), text.substr(first + 1, last - first - 1), text.substr(last + 1)};
}

// A value the run wrote where there was none. A malformed entry is not
// undone.
class ValueOperation : public CHistoryOperation {
public:
    explicit ValueOperation(std::string text) : CHistoryOperation(HistoryKind::Value, std::move(text)) {}

    bool Undo(const CUndoContext&) const override
    {
        const std::optional<ValuePlace> place = SplitValuePlace(Text());
        return place && Gone(CRegistry::DeleteValue(place->key.c_str(), place->name.c_str(), place->root));
    }
};

// A value the run wrote over: the old type and data come back.
class ReplacedValueOperation : public CHistoryOperation {
public:
    explicit ReplacedValueOperation(std::string text)
        : CHistoryOperation(HistoryKind::ReplacedValue, std::move(text)) {}

    bool Undo(const CUndoContext&) const override
    {
        const std::optional<ReplacedValueEntry> entry = ParseReplacedValue(Text());
        const std::optional<ValuePlace> place = entry ? SplitValuePlace(entry->place) : std::nullopt;
        if (!place)
            return false;
        machine::RegKey key;
        return key.Create(place->root, place->key.c_str()) == machine::kSuccess &&
               MachineRegSetValue(key.get(), place->name.c_str(), entry->type, entry->data.data(),
                                  static_cast<uint32_t>(entry->data.size())) == machine::kSuccess;
    }
};

// "root\path": that key alone, never its subkeys (another program may
// have put its own below). An unknown root stands for HKEY_LOCAL_MACHINE.
class KeyOperation : public CHistoryOperation {
public:
    explicit KeyOperation(std::string text) : CHistoryOperation(HistoryKind::Key, std::move(text)) {}

    bool Undo(const CUndoContext&) const override
    {
        const std::string& text = Text();
        const size_t first = text.find('\\');
        if (first == std::string::npos)
            return false;
        const machine::RegistryRoot* root = machine::FindRegistryRoot(text.substr(0, first), false);
        const HKEY rootKey = root ? root->key() : HKEY_LOCAL_MACHINE;
        return Gone(CRegistry::DeleteKey(text.substr(first + 1).c_str(), true, rootKey));
    }
};

class FileOperation : public CHistoryOperation {
public:
    explicit FileOperation(std::string text) : CHistoryOperation(HistoryKind::File, std::move(text)) {}

    bool Undo(const CUndoContext& context) const override
    {
        const std::string path = OnDiskSpelling(Text());
        if (!context.guard.MayDeleteFile(path))
            return false;
        if (IsInf(path) && context.files.uninstallOemInf)
            UninstallOemInf(context);
        return context.files.deleteOneFile && context.files.deleteOneFile(path);
    }

private:
    static bool IsInf(const std::string& path)
    {
        const size_t dot = path.find_last_of('.');
        return dot != std::string::npos && profile_text::EqualNoCase(path.substr(dot + 1), "inf");
    }

    void UninstallOemInf(const CUndoContext& context) const
    {
        const std::string& path = Text();
        const std::string name = path.substr(path.find_last_of('\\') + 1);
        if (const uint32_t error = context.files.uninstallOemInf(name))
            context.log.WriteError(error, "%s", name.c_str());
        else
            context.log.Write("%s file uninstalled", path.c_str());
    }
};

// A backup keeps the mode of the file it holds, read-only too.
bool DeleteBackup(const std::string& backup)
{
    machine::SetFileReadOnly(backup, false);
    return Gone(machine::DeleteOneFile(backup));
}

// A file the run copied over: the old file comes back from its backup,
// unless a newer file than the run's was installed there since, which
// stays (the backup then goes). A backup that is gone was put back or
// given up before: nothing is left to do.
class ReplacedFileOperation : public CHistoryOperation {
public:
    explicit ReplacedFileOperation(std::string text)
        : CHistoryOperation(HistoryKind::ReplacedFile, std::move(text)) {}

    bool Undo(const CUndoContext& context) const override
    {
        const std::optional<ReplacedFileEntry> entry = ParseReplacedFile(Text());
        if (!entry || !context.guard.MayDeleteFile(entry->path) || !context.guard.MayDeleteFile(entry->backup))
            return false;
        if (!machine::FileExists(entry->backup))
            return true;
        if (machine::FileExists(entry->path)) {
            if (FileDigest(entry->path) != entry->digest) {
                context.log.Write("%s was replaced since the installation: it stays", entry->path.c_str());
                return DeleteBackup(entry->backup);
            }
            machine::SetFileReadOnly(entry->path, false);
        }
        if (const uint32_t error = machine::MoveFileTo(entry->backup, entry->path, true)) {
            context.log.WriteError(error, "Restore %s", entry->path.c_str());
            return false;
        }
        return true;
    }
};

// A directory the run created: removed only when it is empty, so whatever
// another program put there stays.
class DirectoryOperation : public CHistoryOperation {
public:
    explicit DirectoryOperation(std::string text)
        : CHistoryOperation(HistoryKind::Directory, std::move(text)) {}

    bool Undo(const CUndoContext& context) const override
    {
        const std::string path = WithoutTrailingBackslash(Text());
        if (path.empty() || !context.guard.MayRemoveDirectory(path))
            return false;
        return Gone(machine::RemoveEmptyDirectory(path));
    }
};

// The destination install directory. Its parents are not walked up: the
// ones this installation made are directory entries of their own, and the
// ones that were there before stay, empty or not.
class DestinationDirectoryOperation : public CHistoryOperation {
public:
    explicit DestinationDirectoryOperation(std::string text)
        : CHistoryOperation(HistoryKind::DestinationDirectory, std::move(text)) {}

    bool Undo(const CUndoContext& context) const override
    {
        const std::string path = WithoutTrailingBackslash(Text());
        return !path.empty() && context.guard.MayRemoveDirectory(path) && context.files.deleteTree &&
               context.files.deleteTree(path);
    }
};

// A shortcut file, then its folder and the folders above it while empty
// (a menu folder of the product's own).
class ShortcutOperation : public CHistoryOperation {
public:
    explicit ShortcutOperation(std::string text)
        : CHistoryOperation(HistoryKind::Shortcut, std::move(text)) {}

    bool Undo(const CUndoContext& context) const override
    {
        const std::string& path = Text();
        if (!context.guard.MayDeleteFile(path) || !context.files.deleteOneFile ||
            !context.files.deleteOneFile(path))
            return false;
        const size_t slash = path.find_last_of('\\');
        if (slash != std::string::npos)
            context.guard.RemoveEmptyDirectories(path.substr(0, slash));
        return true;
    }
};

// A printer, a printer driver or a port that the run added to the
// machine's spooler, named as it was added. Printers go first, so a port
// or a driver is free when its turn comes; one that another printer still
// uses stays.
class SpoolerOperation : public CHistoryOperation {
public:
    SpoolerOperation(HistoryKind kind, std::string text) : CHistoryOperation(kind, std::move(text)) {}

    bool Undo(const CUndoContext& context) const override
    {
        std::unique_ptr<machine::Spooler> spooler;
        std::string why;
        if (Text().empty() || machine::OpenSpooler(spooler, why) != machine::kSuccess) {
            context.log.Write("Remove %s fail: %s", Text().c_str(), why.c_str());
            return false;
        }
        uint32_t result = machine::kSuccess;
        switch (Kind()) {
        case HistoryKind::Printer: result = spooler->DeletePrinter(Text()); break;
        case HistoryKind::PrinterDriver: result = spooler->DeletePrinterDriver(Text()); break;
        default: result = spooler->DeletePort(Text()); break;
        }
        if (Gone(result) || result == machine::kInvalidPrinterName || result == machine::kUnknownPrinterDriver ||
            result == machine::kUnknownPort)
            return true;
        context.log.Write("Remove %s fail: %s", Text().c_str(), spooler->lastMessage().c_str());
        return false;
    }
};

// The default printer that the run changed, named as it was before (empty:
// there was none). Undone after the run's printers are gone: when the
// machine has no default printer now and that printer still exists, it is
// the default again. A default someone chose since stays.
class DefaultPrinterOperation : public CHistoryOperation {
public:
    explicit DefaultPrinterOperation(std::string text)
        : CHistoryOperation(HistoryKind::DefaultPrinter, std::move(text)) {}

    bool Undo(const CUndoContext& context) const override
    {
        if (Text().empty())
            return true;
        std::unique_ptr<machine::Spooler> spooler;
        std::string why;
        if (machine::OpenSpooler(spooler, why) != machine::kSuccess) {
            context.log.Write("Set Default Printer (%s) fail: %s", Text().c_str(), why.c_str());
            return false;
        }
        std::string current;
        machine::PrinterInfo earlier;
        if ((spooler->GetDefaultPrinter(current) == machine::kSuccess && !current.empty()) ||
            spooler->GetPrinter(Text(), earlier) != machine::kSuccess)
            return true;
        if (spooler->SetDefaultPrinter(Text()) == machine::kSuccess)
            return true;
        context.log.Write("Set Default Printer (%s) fail: %s", Text().c_str(), spooler->lastMessage().c_str());
        return false;
    }
};

}  // namespace

std::string OnDiskSpelling(const std::string& path)
{
    const auto host = machine::ToHostPath(path);
    const std::string spelled = host.empty() ? std::string() : machine::ToWindowsPath(host);
    return spelled.empty() ? path : spelled;
}

std::unique_ptr<CHistoryOperation> MakeHistoryOperation(HistoryKind kind, std::string text)
{
    switch (kind) {
    case HistoryKind::File:
        return std::make_unique<FileOperation>(std::move(text));
    case HistoryKind::Directory:
        return std::make_unique<DirectoryOperation>(std::move(text));
    case HistoryKind::Key:
        return std::make_unique<KeyOperation>(std::move(text));
    case HistoryKind::Value:
        return std::make_unique<ValueOperation>(std::move(text));
    case HistoryKind::Shortcut:
        return std::make_unique<ShortcutOperation>(std::move(text));
    case HistoryKind::DestinationDirectory:
        return std::make_unique<DestinationDirectoryOperation>(std::move(text));
    case HistoryKind::Printer:
    case HistoryKind::PrinterDriver:
    case HistoryKind::Port:
        return std::make_unique<SpoolerOperation>(kind, std::move(text));
    case HistoryKind::ReplacedFile:
        return std::make_unique<ReplacedFileOperation>(std::move(text));
    case HistoryKind::ReplacedValue:
        return std::make_unique<ReplacedValueOperation>(std::move(text));
    case HistoryKind::DefaultPrinter:
        return std::make_unique<DefaultPrinterOperation>(std::move(text));
    }
    return nullptr;
}
