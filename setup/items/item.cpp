/*
 * Builds the list of installable items from the data profile and works out their commands,
 * parameters and check states. LoadItems reads the installer classes first, then takes each key of
 * the item section as the name of a section of its own; LoadItem fills an entry from there and
 * keeps it only if its platform and files allow. An item with a readable INF but no readable
 * command borrows the installer and parameters of the class its INF names. Entries belong to
 * items_, which a reload empties, so entry pointers must not be held across one.
 */
#include "items/item.h"

#include "env/env_text.h"
#include "env/install_env.h"
#include "items/inf_info.h"
#include "log/log.h"
#include "machine/errors.h"
#include "machine/files.h"
#include "profile/text.h"
#include "registry/registry.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* kProgramInfoSection = "PROGRAM_INFO";
constexpr const char* kInstallerClassSection = "ITEM_TYPE_INFO";

// The key of a "key = value" line (the whole line when it has no "=").
std::string KeyOfLine(const std::string& line)
{
    // Without "=" find gives npos, and substr(0, npos) is the whole line.
    const size_t equals = line.find('=');
    return std::string(profile_text::TrimBlanks(std::string_view(line).substr(0, equals)));
}

// `path` with a leading `from` (any letter case) replaced by `to`.
std::string ReplacePrefix(const std::string& path, const std::string& from, const std::string& to)
{
    // The rest of the path keeps its spelling: with `from` C:\Src and `to` D:\App, c:\src\a.inf
    // becomes D:\App\a.inf.
    if (from.empty() || path.size() < from.size() ||
        !profile_text::EqualNoCase(std::string_view(path).substr(0, from.size()), from))
        return path;
    return to + path.substr(from.size());
}

// Removes a switch and its argument: the text from the switch up to (not
// including) the character before the next "/" goes; with no further "/"
// everything from the switch on goes.
void RemoveSwitch(std::string& buffer, const std::string& switchText)
{
    // The search runs on an upper-case copy, so switchText has to be given in upper case; the cut
    // is made in the original, whose letter case stays.
    const size_t at = UpperCase(buffer).find(switchText);
    if (at == std::string::npos)
        return;
    // In "/S /I 2 /Q" with "/I", `at` is 3 and `next` is 8, so "/S " and " /Q" are joined and both
    // blanks stay.
    const size_t next = buffer.find('/', at + switchText.size());
    std::string result = buffer.substr(0, at);
    if (next != std::string::npos)
        result += buffer.substr(next - 1);
    buffer = std::move(result);
}

}  // namespace

CItem::CItem(CInstallEnv& env, CItemLinks links)
    : env_(env), log_(env.Log()), links_(std::move(links))
{
}

// The entry stays owned by items_. Null stands for an index outside the list, including the -1
// that FindItem gives for an unknown name.
ITEM_ENTRY* CItem::GetItem(int index)
{
    return index >= 0 && index < GetItemCount() ? items_[static_cast<size_t>(index)].get()
                                                : nullptr;
}

const ITEM_ENTRY* CItem::GetItem(int index) const
{
    return index >= 0 && index < GetItemCount() ? items_[static_cast<size_t>(index)].get()
                                                : nullptr;
}

std::string CItem::GetItemName(int index) const
{
    const ITEM_ENTRY* entry = GetItem(index);
    return entry ? entry->Name : std::string();
}

int CItem::FindItem(const std::string& section) const
{
    for (int index = 0; index < GetItemCount(); ++index)
        if (profile_text::EqualNoCase(items_[static_cast<size_t>(index)]->Name, section))
            return index;
    return -1;
}

// ---- Loading --------------------------------------------------------------

// Loading again starts from an empty list, so no item is listed twice.
bool CItem::LoadItems(const std::string& section, const ProgressStep& progress)
{
    items_.clear();
    itemSection_ = section.empty() ? kDefaultItemSection : section;
    // Has to come before the items: LoadItem passes each entry to VerifyInstallItem, which may
    // search classes_ for the class of its INF.
    LoadInstallerClasses();

    std::vector<std::string> lines;
    const bool listed = env_.DataProfile().GetKeyList(itemSection_.c_str(), lines);
    if (listed) {
        // The first call passes 10 or 70 and the line count. One (0, 0) call per line follows,
        // whether or not LoadItem kept the item, so the number of calls matches the count.
        if (progress)
            progress(env_.Options().precreateDialogs ? 10 : 70,
                     static_cast<uint32_t>(lines.size()));
        for (const std::string& line : lines) {
            LoadItem(KeyOfLine(line));
            if (progress)
                progress(0, 0);
        }
    } else {
        // A missing section leaves both the list and itemSection_ empty, but the uninstall section
        // below is still set.
        itemSection_.clear();
    }

    std::string name;
    const bool named = env_.DataProfile().GetString(kProgramInfoSection, "OS_UNINST_REG_KEY", name);
    uninstallRegSection_ = named && !name.empty() ? name : kDefaultUninstallRegSection;
    return listed;
}

bool CItem::ReloadItems(const ProgressStep& progress)
{
    // The empty name selects kDefaultItemSection, so a list loaded from another section is
    // replaced by the default one, not read again.
    return LoadItems({}, progress);
}

bool CItem::LoadItem(const std::string& section)
{
    if (section.empty())
        return false;
    auto entry = std::make_unique<ITEM_ENTRY>();
    // Read without an item language, because SetItemLanguage needs this very text to find that
    // language.
    ReadText(section, "ITEM_LANG", entry->ItemLanguageSection);
    entry->Name = CutItemText(section);

    ReadText(section, "UNSUPPORTED_OS", entry->UnsupportedPlatforms);
    if (IsPlatformUnsupported(*entry)) {
        log_.Write(" %s is not available in this OS(%s)", entry->Name.c_str(),
                   env_.Paths().osDefine.c_str());
        return false;
    }
    // The language must be settled before ReadItemKeys, which hands the entry's code, abbreviation
    // and directory to its text lookups.
    SetItemLanguage(*entry, env_.Language().id);
    ReadItemKeys(*entry);

    // IsItemInstalled gets the entry as the profile describes it; VerifyInstallItem below can
    // still replace its commands and parameters.
    entry->Installed = IsItemInstalled(entry->Name, entry.get(), false);
    if (entry->Installed)
        log_.Write("%s is installed", entry->Name.c_str());

    if (!VerifyInstallItem(*entry, false)) {
        log_.Write("%s item is not available!!", entry->DisplayName.c_str());
        return false;
    }
    log_.Write("%s item is available!!", entry->DisplayName.c_str());
    // If the option was not given, the driver name decides: "X PCL 6" switches it on in the shared
    // environment, not just for this item. The blank is part of the match, so "XPCL" does not
    // count. The upper-case name stays in the entry.
    if (!env_.Options().zeruGiven) {
        entry->DriverName = UpperCase(entry->DriverName);
        if (entry->DriverName.find(" PCL") != std::string::npos) {
            env_.SetZeru(true);
            log_.Write("ZERU Option is ON");
        }
    }
    items_.push_back(std::move(entry));
    return true;
}

bool CItem::ReadText(const std::string& section, const char* key, std::string& value,
                     const ITEM_ENTRY* language) const
{
    // `value` changes only when the key is found, so a caller can preset a default or try a second
    // key with the same string.
    std::string text;
    const bool found =
        language
            ? env_.DataProfile().GetString(section.c_str(), key, text, true, language->LangCode,
                                           language->LangAbbr, language->LangDir)
            : env_.DataProfile().GetString(section.c_str(), key, text);
    if (found)
        value = CutItemText(std::move(text));
    return found;
}

bool CItem::ReadPlatformFirst(const std::string& section, const char* key, std::string& value,
                              const ITEM_ENTRY* language, bool expand) const
{
    const CProfileFile& data = env_.DataProfile();
    // With an osDefine of X, INF_FILE is tried as "INF_FILE.X" first and then as plain "INF_FILE".
    // An empty osDefine skips the first try, which would otherwise ask for "INF_FILE." with
    // nothing after the dot.
    const std::string platformKey = std::string(key) + "." + env_.Paths().osDefine;
    const uint16_t id = language ? language->LangCode : 0;
    const std::string abbr = language ? language->LangAbbr : std::string();
    const std::string dir = language ? language->LangDir : std::string();
    std::string text;
    const bool found =
        (!env_.Paths().osDefine.empty() &&
         data.GetString(section.c_str(), platformKey.c_str(), text, expand, id, abbr, dir)) ||
        data.GetString(section.c_str(), key, text, expand, id, abbr, dir);
    if (found)
        value = CutItemText(std::move(text));
    return found;
}

bool CItem::IsPlatformUnsupported(const ITEM_ENTRY& entry) const
{
    const std::string& platform = env_.Paths().osDefine;
    // Tokens must match the platform as a whole, not in part. While the platform is empty, no item
    // is ruled out.
    const std::vector<std::string> listed = profile_text::ListItems(entry.UnsupportedPlatforms);
    return !platform.empty() && std::any_of(listed.begin(), listed.end(), [&](const std::string& token) {
               return profile_text::EqualNoCase(token, platform);
           });
}

void CItem::SetItemLanguage(ITEM_ENTRY& entry, uint16_t languageId) const
{
    entry.LangCode = languageId;
    if (!entry.ItemLanguageSection.empty()) {
        const uint16_t systemId = env_.Language().systemId;
        // The low 10 bits of a Windows language id are its primary language, so 0x0412 is looked
        // up as "0X0412" and then as "0X0012" before the system language gets its own two tries.
        // The first key found wins; with none, the id passed in stays.
        const uint16_t candidates[] = {languageId, static_cast<uint16_t>(languageId & 0x3FF),
                                       systemId, static_cast<uint16_t>(systemId & 0x3FF)};
        for (const uint16_t candidate : candidates) {
            char key[16];
            std::snprintf(key, sizeof(key), "0X%04X", static_cast<unsigned>(candidate));
            DWORD mapped = 0;
            if (env_.DataProfile().GetNumber(entry.ItemLanguageSection.c_str(), key, mapped)) {
                entry.LangCode = static_cast<uint16_t>(mapped);
                break;
            }
        }
    }
    // Looked up only after the mapping, so that abbreviation and directory belong to the code the
    // entry ends up with.
    entry.LangAbbr = CutItemText(
        env_.Language().LookupLanguageText(entry.LangCode, "LANGUAGE_ABBR"), kItemShortTextSize);
    entry.LangDir = CutItemText(env_.Language().LookupLanguageText(entry.LangCode, "LANGUAGE_DIR"),
                                kItemShortTextSize);
}

// Read with the item's own language, so its language macros name it.
void CItem::ReadItemKeys(ITEM_ENTRY& entry)
{
    const std::string& section = entry.Name;
    ReadPlatformFirst(section, "INST_CMD", entry.InstallCommand, &entry);
    ReadPlatformFirst(section, "UNINST_CMD", entry.UninstallCommand, &entry);
    ReadPlatformFirst(section, "REINST_CMD", entry.ReinstallCommand, &entry);
    ReadPlatformFirst(section, "INF_FILE", entry.InfFile, &entry);
    ReadText(section, "INF_9X", entry.Inf9x, &entry);
    ReadText(section, "INF_NT", entry.InfNT, &entry);
    ReadText(section, "INF_2K", entry.Inf2K, &entry);
    ReadText(section, "DISPLAY_NAME", entry.DisplayName, &entry);
    const struct {
        const char* key;
        std::string* field;
    } descriptions[] = {{"INST_DESC", &entry.InstallDescription},
                        {"REMOVE_DESC", &entry.RemoveDescription},
                        {"REPAIR_DESC", &entry.RepairDescription}};
    // Each purpose without a text of its own takes DESCRIPTION. If that is missing too, the field
    // keeps what it had, since ReadText writes only on success.
    for (const auto& description : descriptions)
        if (!ReadText(section, description.key, *description.field, &entry))
            ReadText(section, "DESCRIPTION", *description.field, &entry);
    ReadText(section, "TOOLTIP", entry.Tooltip, &entry);
    ReadText(section, "COPY_FILE", entry.CopyFiles, &entry);
    ReadText(section, "UNINST_KEY", entry.UninstallValueName, &entry);
    ReadText(section, "REINST_KEY", entry.ReinstallValueName, &entry);

    // The device check of DEVCHK compares against the device string.
    ReadText(section, "DEVICE_STRING", entry.DeviceString, &entry);
    std::string keyword;
    if (ReadText(section, "DEFAULT_INST_TYPE", keyword, &entry))
        entry.InstallType = ResolveKeyword(entry, keyword);

    const CProfileFile& data = env_.DataProfile();
    DWORD number = 0;
    // Without the key the entry keeps the value it was created with; `number` is shared by the
    // lookups here, so it may be used only after a successful one.
    if (data.GetNumber(section.c_str(), "SUCCESS_RET_VAL", number))
        entry.SuccessReturn = number;
    ReadText(section, "WAIT_FILE", entry.WaitFile, &entry);
    ReadText(section, "REG_WAIT_KEY", entry.WaitRegKey, &entry);
    ReadText(section, "REG_WAIT_VALUE", entry.WaitRegValue, &entry);
    entry.WaitRegIntData =
        data.GetNumber(section.c_str(), "REG_WAIT_INT_DATA", number) ? number : kNoWaitRegIntData;
    ReadText(section, "REG_WAIT_STR_DATA", entry.WaitRegStrData, &entry);
    ReadText(section, "PRINTER_NAME", entry.PrinterName, &entry);
    ReadText(section, "DRIVER_NAME", entry.DriverName, &entry);
    ReadText(section, "SHARE_NAME", entry.ShareName, &entry);
    // The number is judged as signed, so 0xFFFFFFFF is -1 and means off, just like 0 or a missing
    // key.
    entry.DefaultPrinter = data.GetNumber(section.c_str(), "DEFAULT_PRINTER", number) &&
                           static_cast<int32_t>(number) > 0;
    entry.SharePrinter = data.GetNumber(section.c_str(), "SHARE_PRINTER", number) &&
                         static_cast<int32_t>(number) > 0;
    // -1 stands for no index; SetPortParam then names the driver with /O instead of writing /I and
    // a number.
    entry.Index =
        data.GetNumber(section.c_str(), "INDEX", number) ? static_cast<int32_t>(number) : -1;
}

// ---- Check states ---------------------------------------------------------

int32_t CItem::ResolveKeyword(const ITEM_ENTRY& entry, const std::string& keyword) const
{
    // DEVCHK is settled by CheckDevice, which reads DeviceString, so that field must be filled
    // before a keyword is resolved.
    const std::string word(profile_text::TrimBlanks(keyword));
    if (profile_text::EqualNoCase(word, "DEVCHK"))
        return CheckDevice(entry);
    return InstallTypeFromKeyword(word);
}

int CItem::GetInstallType(int index, bool keep)
{
    ITEM_ENTRY* entry = GetItem(index);
    if (entry == nullptr)
        return kInstallTypeNo;
    // The text of Install_Type is itself the name of the key to read in the item's section, with
    // DEFAULT_INST_TYPE for items that lack it. If the registry value cannot be read, the state
    // already in the entry stays.
    if (!keep) {
        std::string installType;
        if (CRegistry::GetValue(env_.RegistryKeys().installing.c_str(), "Install_Type", installType,
                                HKEY_LOCAL_MACHINE) == 0) {
            std::string keyword;
            if (!ReadText(entry->Name, installType.c_str(), keyword))
                ReadText(entry->Name, "DEFAULT_INST_TYPE", keyword);
            entry->InstallType = ResolveKeyword(*entry, keyword);
        }
    }
    return entry->InstallType;
}

// The device's identification text must hold the manufacturer, the model
// and the item's own device string.
int32_t CItem::CheckDevice(const ITEM_ENTRY& entry) const
{
    // No device string means there is nothing to compare, so the device is not asked at all.
    if (entry.DeviceString.empty())
        return kInstallTypeUnchk;
    const CExternalFnt& bridge = env_.Bridge();
    const CInstallPaths& paths = env_.Paths();
    std::string deviceId;
    // An IP address goes before the port, and a known port before the first port the bridge
    // reports for the model. Just one source is asked; a failure does not lead on to the next.
    if (!paths.ipAddress.empty()) {
        // The text is emptied on failure because the test after these branches tells a silent
        // device by an empty id alone.
        if (bridge.MyGetPrinterDesc(paths.ipAddress, deviceId, 0) != 0)
            deviceId.clear();
    } else if (!paths.port.empty() && paths.portKnown) {
        bridge.MyGetDeviceIDFromPort(paths.port, deviceId);
    } else {
        std::vector<std::string> ports;
        int32_t count = 0;
        const CModelInfo& model = env_.Model();
        if (bridge.GetDevicePort(model.manufacturer, model.model, model.vidPid, ports, count) &&
            !ports.empty() && !ports.front().empty())
            bridge.MyGetDeviceIDFromPort(ports.front(), deviceId);
    }
    // A device that gives no identification is not a mismatch: it yields kInstallTypeUnchk, while
    // kInstallTypeNo needs a text that lacks one of the three parts.
    if (deviceId.empty())
        return kInstallTypeUnchk;
    const std::string id = UpperCase(deviceId);
    const CModelInfo& model = env_.Model();
    const bool found = id.find(UpperCase(model.manufacturer)) != std::string::npos &&
                       id.find(UpperCase(model.model)) != std::string::npos &&
                       id.find(UpperCase(entry.DeviceString)) != std::string::npos;
    return found ? kInstallTypeChk : kInstallTypeNo;
}

// ---- Validity and installer classes ----------------------------------------

bool CItem::FileCanBeOpened(const std::string& path) const
{
    // An empty path fails without a log line, so optional commands can be passed in untested.
    if (path.empty())
        return false;
    const uint32_t error = machine::CheckReadableFile(path);
    if (error != machine::kSuccess)
        log_.WriteError(error, "%s", path.c_str());
    return error == machine::kSuccess;
}

bool CItem::VerifyInstallItem(ITEM_ENTRY& entry, bool flag)
{
    if (entry.InfFile.empty() && entry.InstallCommand.empty() && entry.DisplayName.empty()) {
        log_.Write("%s item is invalid because inf, install command and display name are empty",
                   entry.Name.c_str());
        return false;
    }
    // A readable INF with a readable command is enough. With the INF alone the installer class
    // decides, and its answer is final. If the INF cannot be read, the command by itself can still
    // carry the item.
    if (!entry.InfFile.empty() && FileCanBeOpened(entry.InfFile)) {
        if (!entry.InstallCommand.empty() && FileCanBeOpened(entry.InstallCommand))
            return true;
        return BuildFromInstallerClass(entry, flag);
    }
    if (FileCanBeOpened(entry.InstallCommand))
        return true;
    log_.Write("[%s] Inf name[%s] and installation command[%s] are invalid!!!",
               entry.DisplayName.c_str(), entry.InfFile.c_str(), entry.InstallCommand.c_str());
    return false;
}

bool CItem::VerifyUninstallItem(ITEM_ENTRY& entry, bool flag)
{
    log_.Write("Verify Uninstall Item(%s)", entry.DisplayName.c_str());
    log_.Write("Inf[%s],UninstallCmd[%s],Uninstallkey[%s],Display Name[%s]", entry.InfFile.c_str(),
               entry.UninstallCommand.c_str(), entry.UninstallValueName.c_str(),
               entry.DisplayName.c_str());
    if (entry.InfFile.empty() && entry.UninstallCommand.empty() &&
        entry.UninstallValueName.empty() && entry.DisplayName.empty())
        return false;
    // As for installing, a readable INF without a readable uninstall command leaves the answer to
    // the installer class; the uninstall value in the registry is then not consulted.
    if (!entry.InfFile.empty() && FileCanBeOpened(entry.InfFile)) {
        if (!entry.UninstallCommand.empty() && FileCanBeOpened(entry.UninstallCommand))
            return true;
        return BuildFromInstallerClass(entry, flag);
    }
    if (!entry.UninstallCommand.empty() && FileCanBeOpened(entry.UninstallCommand))
        return true;
    // The last resort for an item whose INF and uninstall command are both empty or unreadable.
    return !entry.UninstallValueName.empty() &&
           UninstallValueExists(entry.UninstallValueName, true);
}

void CItem::LoadInstallerClasses()
{
    classes_.clear();
    std::vector<std::string> lines;
    if (!env_.DataProfile().GetKeyList(kInstallerClassSection, lines))
        return;
    for (const std::string& line : lines) {
        const std::string section = KeyOfLine(line);
        auto record = std::make_unique<INSTALLER_CLASS>();
        ReadText(section, "CLASS", record->Class);
        ReadPlatformFirst(section, "INSTALLER", record->Installer);
        // A class without a name or a readable installer is left out, so a later record of the
        // same class can still match in BuildFromInstallerClass.
        if (record->Class.empty() || record->Installer.empty() ||
            machine::CheckReadableFile(record->Installer) != machine::kSuccess)
            continue;
        // Kept unexpanded (the last argument is false), because the texts are templates:
        // BuildFromInstallerClass fills in the INF paths and expands the macros in the language of
        // each item.
        ReadPlatformFirst(section, "INST_PARAM", record->InstallParam, nullptr, false);
        ReadPlatformFirst(section, "UNINST_PARAM", record->UninstallParam, nullptr, false);
        ReadPlatformFirst(section, "REINST_PARAM", record->ReinstallParam, nullptr, false);
        classes_.push_back(std::move(record));
    }
}

std::string CItem::ToInstallDir(const std::string& path) const
{
    // A path that does not begin with the source directory keeps its place and is only cut to the
    // item text size.
    return CutItemText(
        ReplacePrefix(path, env_.Paths().sourceDir, env_.Paths().destinationInstallDir));
}

bool CItem::BuildFromInstallerClass(ITEM_ENTRY& entry, bool keepCommands)
{
    if (entry.InfFile.empty()) {
        log_.Write("Invalid Inf File Name [%s]", entry.DisplayName.c_str());
        return false;
    }
    std::string className;
    if (!CInfInfo(log_).GetClass(entry.InfFile, className)) {
        log_.Write("Get Class Name from %s Inf file fail [%s]", entry.InfFile.c_str(),
                   entry.DisplayName.c_str());
        return false;
    }
    // Must be set before `build` runs, which puts it in for $DEST_INF$. It stays set even if no
    // class matches below.
    entry.DestInfFile = ToInstallDir(entry.InfFile);

    const INSTALLER_CLASS* match = nullptr;
    // Records are tried in profile order and the first with the class name wins.
    for (const auto& record : classes_)
        if (profile_text::EqualNoCase(record->Class, className)) {
            match = record.get();
            break;
        }
    if (match == nullptr) {
        log_.Write("there is no matched inf installer section [%s]", entry.InfFile.c_str());
        return false;
    }

    // With keepCommands the entry only has to have a matching class: its commands and parameters
    // stay, yet DestInfFile and FromInstallerClass are still set.
    if (!keepCommands) {
        const auto build = [&](const std::string& templateText) {
            std::string text = templateText;
            // No marker contains another ("$SRC_INF$" holds "_INF$", not "$INF$"), so one
            // replacement cannot damage the next marker.
            profile_text::ReplaceAll(text, "$INF$", entry.InfFile);
            profile_text::ReplaceAll(text, "$SRC_INF$", entry.InfFile);
            profile_text::ReplaceAll(text, "$DEST_INF$", entry.DestInfFile);
            text =
                CutItemText(env_.ExpandMacros(text, entry.LangCode, entry.LangAbbr, entry.LangDir));
            if (entry.IsPrinterDriver())
                SetPortParam(text, kItemTextSize, entry.Index, entry.DriverName);
            return text;
        };
        // LoadInstallerClasses checked the installer at its original path. For one under the
        // source directory the command names its place in the install directory, so the file has
        // to be there by the time the command runs.
        entry.InstallCommand = entry.UninstallCommand = ToInstallDir(match->Installer);
        entry.InstallParam = build(match->InstallParam);
        entry.UninstallParam = build(match->UninstallParam);
        // Without a reinstall template the entry keeps the reinstall command and parameters it
        // already has.
        if (!match->ReinstallParam.empty()) {
            entry.ReinstallParam = build(match->ReinstallParam);
            entry.ReinstallCommand = entry.InstallCommand;
        }
    }
    entry.FromInstallerClass = true;
    return true;
}

void CItem::SetPortParam(std::string& buffer, size_t size, int32_t index,
                         const std::string& driverName) const
{
    // The old switch is taken out before the new one goes to the end, so a second call does not
    // add another: "/S /I 2 /Q" with index 5 becomes "/S  /Q /I 5". With neither index nor driver
    // name the buffer stays as it is.
    if (index == -1) {
        if (driverName.empty())
            return;
        // Quotes around the name are stripped first, so a name stored with quotes does not get a
        // second pair.
        RemoveSwitch(buffer, "/O");
        buffer += " /O \"" + std::string(profile_text::Trim(driverName, " \t\"", " \t\"")) + "\"";
    } else {
        RemoveSwitch(buffer, "/I");
        buffer += " /I " + std::to_string(index);
    }
    // A size of 0 means no limit.
    if (size > 0)
        buffer = CutItemText(std::move(buffer), size);
}

bool CItem::ChangePrinterParam(int index)
{
    ITEM_ENTRY* entry = GetItem(index);
    bool known = false;
    const uint32_t setupType = SetupType(known);
    // Each of these cases returns before anything is changed. The entry test also has to come
    // before IsPrinterDriver, which is called on the entry.
    if (entry == nullptr || !known || setupType == 0 || setupType == 2 || setupType == 6 ||
        !entry->IsPrinterDriver() || printerList_ == nullptr)
        return false;
    const std::string printer = printerList_->PrinterNameFor(index);
    if (printer.empty())
        return false;
    std::string param = entry->InstallParam;
    // The earlier printer name goes first, so `/S /P"A"` with printer B becomes `/S  /P"B"` and
    // names one printer.
    RemoveSwitch(param, "/P");
    param = CutItemText(param + " /P\"" + printer + "\"");
    log_.Write("Modify install param of printer[%s] from [%s] to [%s]", entry->DisplayName.c_str(),
               entry->InstallParam.c_str(), param.c_str());
    entry->InstallParam = param;
    // The new text is also written under the item's installing key, so the registry is given the
    // same parameters as the entry in memory.
    CRegistry::SetValue(ItemKey(env_.RegistryKeys().installing, entry->Name).c_str(), "InstParam",
                        param.c_str(), HKEY_LOCAL_MACHINE);
    return true;
}

// All lines of the item's section: the parameter keys join their values,
// each followed by one blank; the first sets lose their last blank.
void CItem::ReadParameterLines(ITEM_ENTRY& entry) const
{
    // `seen` is null for the first three keys, and this also marks them as the texts that lose
    // their last blank at the end.
    struct Target {
        const char* key;
        std::string* text;
        bool* seen;
    } const targets[] = {
        {"INST_PARAM", &entry.InstallParam, nullptr},
        {"UNINST_PARAM", &entry.UninstallParam, nullptr},
        {"REINST_PARAM", &entry.ReinstallParam, nullptr},
        {"INST_PARAM2", &entry.InstallParam2, &entry.HasInstallParam2},
        {"UNINST_PARAM2", &entry.UninstallParam2, &entry.HasUninstallParam2},
        {"REINST_PARAM2", &entry.ReinstallParam2, &entry.HasReinstallParam2},
    };
    // Whatever the six texts held is dropped, including parameters built from an installer class,
    // even if the section has no parameter lines.
    for (const Target& target : targets)
        target.text->clear();

    std::vector<std::string> lines;
    env_.DataProfile().GetKeyList(entry.Name.c_str(), lines, entry.LangCode, entry.LangAbbr,
                                  entry.LangDir);
    for (const std::string& line : lines) {
        const size_t equals = line.find('=');
        // 12 is the length of the shortest useful line, "INST_PARAM=x": ten letters of key, "="
        // and one character of value.
        if (line.size() < 12 || equals == std::string::npos)
            continue;
        const std::string key = UpperCase(KeyOfLine(line));
        const std::string_view value =
            profile_text::TrimBlanks(std::string_view(line).substr(equals + 1));
        if (value.empty())
            continue;
        for (const Target& target : targets) {
            // Keys match in full, so INST_PARAM2 does not also land in INST_PARAM. Lines
            // "INST_PARAM=/a" and "INST_PARAM=/b" give "/a /b ", which the last loop turns into
            // "/a /b".
            if (key != target.key)
                continue;
            *target.text = CutItemText(*target.text + std::string(value) + " ");
            if (target.seen)
                *target.seen = true;
        }
    }
    // The blank is tested for and not assumed, since CutItemText may already have cut it off a
    // long text. The second sets keep theirs.
    for (const Target& target : targets)
        if (!target.seen && !target.text->empty() && target.text->back() == ' ')
            target.text->pop_back();
}
