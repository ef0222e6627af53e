/*
 * Carries out the registry operations on keys named by root and path, and stops at the first error
 * it cannot pass over. Reads go through a 4096-byte work buffer, and the stored type is checked
 * before the caller's variable is touched. Deleting a tree works from the deepest keys up, then
 * climbs through the ancestors left empty; copying also handles subkeys before the key's own
 * values. Nothing is rolled back, so a failure midway leaves the deletions or writes made so far
 * in place.
 */
#include "registry/registry.h"

#include "machine/errors.h"
#include "machine/reg_key.h"
#include "registry/key_access.h"

#include <cstring>
#include <string>

using namespace registry_detail;

namespace {

// The size argument of the text GetValue that skips the check, for a
// buffer of kDataBufferSize bytes.
constexpr uint32_t kSizeNotChecked = 0xFFFFFFFF;

// Reads a value of the expected type through the work buffer of
// kDataBufferSize bytes: `data` then holds as much of it as the buffer got.
uint32_t QueryValue(const char* keyPath, const char* valueName, HKEY root, uint32_t expectedType,
                    char (&buffer)[kDataBufferSize], std::string_view& data)
{
    uint32_t type = MREG_NONE;
    uint32_t size = kDataBufferSize;
    if (uint32_t error = MachineRegGetValue(root, keyPath, valueName, &type, buffer, &size))
        return error;
    // The read accepts any type, so the check is made here; on a mismatch `data` stays unset and
    // the caller must not use it.
    if (type != expectedType)
        return machine::kInvalidParameter;
    data = std::string_view(buffer, std::min(size, kDataBufferSize));
    return 0;
}

// The key's parent path: the text before its last "\", or empty.
std::string ParentPath(std::string_view path)
{
    // Trailing separators go first: "A\B\" must give "A", not "A\B". A path with a single part
    // gives an empty string.
    while (!path.empty() && path.back() == '\\')
        path.remove_suffix(1);
    const size_t separator = path.rfind('\\');
    return separator == std::string_view::npos ? std::string() : std::string(path.substr(0, separator));
}

// Deletes a key that has no subkeys; a key whose access list forbids it
// gets full access first.
uint32_t DeleteSingleKey(const char* keyPath, HKEY root)
{
    // The second attempt is made only when the permission change succeeded. If that change fails,
    // its own error is dropped and the caller sees the original access-denied error.
    const uint32_t error = MachineRegDeleteKey(root, keyPath);
    if (error == machine::kAccessDenied && CRegistry::SetDaclPermission(keyPath, root) == 0)
        return MachineRegDeleteKey(root, keyPath);
    return error;
}

}  // namespace

uint32_t CRegistry::GetValue(const char* keyPath, const char* valueName, char* buffer, HKEY root,
                             uint32_t bufferSize)
{
    return Guarded([&]() -> uint32_t {
        // An empty value name is refused as well, so a key's unnamed default value cannot be read
        // through this class.
        if (IsEmpty(keyPath) || IsEmpty(valueName) || buffer == nullptr)
            return machine::kInvalidParameter;
        char work[kDataBufferSize];
        std::string_view data;
        if (uint32_t error = QueryValue(keyPath, valueName, root, MREG_SZ, work, data))
            return error;
        // The text and its terminating zero must fit the 4096-byte buffer.
        const std::string text = TextOf(data);
        // The comparison includes equality because the terminating zero needs a byte too: 4095
        // characters pass, 4096 do not.
        if (text.size() >= kDataBufferSize)
            return machine::kMoreData;
        // "hello" needs a size of 6; a size of 5 ends here with 122 and leaves the buffer
        // untouched.
        if (bufferSize != kSizeNotChecked && bufferSize < text.size() + 1)
            return machine::kInsufficientBuffer;
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        return 0;
    });
}

uint32_t CRegistry::GetValue(const char* keyPath, const char* valueName, std::string& text, HKEY root)
{
    // This must have exactly kDataBufferSize bytes, since the call below switches the size check
    // off and may write up to 4095 characters and a zero.
    std::string buffer(kDataBufferSize, '\0');
    const uint32_t error = GetValue(keyPath, valueName, buffer.data(), root, kSizeNotChecked);
    if (error == 0)
        text.assign(buffer.c_str());
    return error;
}

uint32_t CRegistry::GetValue(const char* keyPath, const char* valueName, uint32_t* value,
                             HKEY root, uint32_t /*size*/)
{
    return Guarded([&]() -> uint32_t {
        if (IsEmpty(keyPath) || IsEmpty(valueName) || value == nullptr)
            return machine::kInvalidParameter;
        // Read through the text buffer so that a text value is told apart by
        // its type (87), not by its length (234).
        char work[kDataBufferSize];
        std::string_view data;
        if (uint32_t error = QueryValue(keyPath, valueName, root, MREG_DWORD, work, data))
            return error;
        *value = NumberOf(data);
        return 0;
    });
}

uint32_t CRegistry::SetValue(const char* keyPath, const char* valueName, const char* text,
                             HKEY root)
{
    return Guarded([&]() -> uint32_t {
        if (IsEmpty(keyPath) || IsEmpty(valueName) || text == nullptr)
            return machine::kInvalidParameter;
        // The length leaves out the terminating zero; GetValue adds its own when reading. Empty
        // text is allowed and is stored with length 0.
        return MachineRegSetKeyValue(root, keyPath, valueName, MREG_SZ, text,
                                     static_cast<uint32_t>(std::strlen(text)));
    });
}

uint32_t CRegistry::SetValue(const char* keyPath, const char* valueName, uint32_t value,
                             HKEY root)
{
    return Guarded([&]() -> uint32_t {
        if (IsEmpty(keyPath) || IsEmpty(valueName))
            return machine::kInvalidParameter;
        // The four bytes are stored in memory order, which is how NumberOf copies them back.
        return MachineRegSetKeyValue(root, keyPath, valueName, MREG_DWORD, &value, sizeof value);
    });
}

uint32_t CRegistry::DeleteValue(const char* keyPath, const char* valueName, HKEY root)
{
    return Guarded([&]() -> uint32_t {
        if (IsEmpty(keyPath) || IsEmpty(valueName))
            return machine::kInvalidParameter;
        machine::RegKey key;
        if (uint32_t error = key.Open(root, keyPath))
            return error;
        return MachineRegDeleteValue(key.get(), valueName);
    });
}

uint32_t CRegistry::DeleteKey(const char* keyPath, bool onlyThisKey, HKEY root)
{
    return Guarded([&]() -> uint32_t {
        if (IsEmpty(keyPath))
            return machine::kInvalidParameter;
        if (onlyThisKey)
            return DeleteSingleKey(keyPath, root);
        // The climb through the ancestors starts only once the whole subtree is gone; after a
        // failed deletion they are left alone.
        if (uint32_t error = DeleteSubKey(keyPath, root))
            return error;
        return DeleteEmptyParent(keyPath, root);
    });
}

uint32_t CRegistry::DeleteSubKey(const char* keyPath, HKEY root)
{
    return Guarded([&]() -> uint32_t {
        if (IsEmpty(keyPath))
            return machine::kInvalidParameter;
        {
            // The enclosing block ends the life of this key object before DeleteSingleKey runs, so
            // the handle opened here is not held while its key is deleted.
            machine::RegKey key;
            if (uint32_t error = key.Open(root, keyPath))
                return error;
            KeyCounts counts;
            // The count is taken once and bounds the loop: three subkeys mean three passes, each
            // looking at index 0.
            if (uint32_t error = CountSubkeysAndValues(key.get(), counts))
                return error;
            // Each deletion moves the next subkey to index 0.
            for (uint32_t i = 0; i < counts.subkeys; ++i) {
                std::string name;
                if (EnumSubkeyName(key.get(), 0, name) != 0)
                    continue;
                if (uint32_t error = DeleteSubKey(JoinKeyPath(keyPath, name).c_str(), root))
                    return error;
            }
        }
        return DeleteSingleKey(keyPath, root);
    });
}

// Climbs from the parent upwards. For "Software\A\B\C" it tries "Software\A\B", then "Software\A";
// "Software" holds no separator and ends the loop.
uint32_t CRegistry::DeleteEmptyParent(const char* keyPath, HKEY root)
{
    return Guarded([&]() -> uint32_t {
        if (IsEmpty(keyPath))
            return machine::kInvalidParameter;
        // A first-level key such as "Software" is never removed.
        for (std::string parent = ParentPath(keyPath); parent.find('\\') != std::string::npos;
             parent = ParentPath(parent)) {
            {
                machine::RegKey key;
                if (uint32_t error = key.Open(root, parent.c_str()))
                    return error;
                KeyCounts counts;
                if (uint32_t error = CountSubkeysAndValues(key.get(), counts))
                    return error;
                // A remaining subkey or value is a normal end, not an error, so a result of 0 does
                // not mean that an ancestor was removed.
                if (counts.subkeys != 0 || counts.values != 0)
                    return 0;
            }
            // This deletes directly and not through DeleteSingleKey: a refusal ends the climb with
            // its error, without a try at the permissions.
            if (uint32_t error = MachineRegDeleteKey(root, parent.c_str()))
                return error;
        }
        return 0;
    });
}

uint32_t CRegistry::SetDaclPermission(const char* keyPath, HKEY root)
{
    return Guarded([&]() -> uint32_t {
        if (IsEmpty(keyPath))
            return machine::kInvalidParameter;
        machine::RegKey key;
        // Opening comes first, so a missing key reports the error of the open and not that of the
        // permission call.
        if (uint32_t error = key.Open(root, keyPath))
            return error;
        return MachineRegSetKeySecurity(key.get());
    });
}

uint32_t CRegistry::CopyKey(const char* sourcePath, const char* destinationPath,
                            bool withSubkeys, HKEY sourceRoot, HKEY destinationRoot)
{
    return Guarded([&]() -> uint32_t {
        if (IsEmpty(sourcePath) || IsEmpty(destinationPath))
            return machine::kInvalidParameter;
        machine::RegKey source;
        if (uint32_t error = source.Open(sourceRoot, sourcePath))
            return error;
        KeyCounts counts;
        if (uint32_t error = CountSubkeysAndValues(source.get(), counts))
            return error;
        // Unlike in DeleteSubKey the index advances, because copying takes nothing away from the
        // source.
        for (uint32_t i = 0; withSubkeys && i < counts.subkeys; ++i) {
            std::string name;
            if (uint32_t error = EnumSubkeyName(source.get(), i, name))
                return error;
            if (uint32_t error = CopyKey(JoinKeyPath(sourcePath, name).c_str(),
                                         JoinKeyPath(destinationPath, name).c_str(), true, sourceRoot,
                                         destinationRoot))
                return error;
        }
        // Destination keys appear only through these writes. A source key without text or number
        // values gets no counterpart unless one of its copied subkeys writes something below it.
        return CopyValue(source.get(), counts.values, destinationPath, destinationRoot);
    });
}

uint32_t CRegistry::CopyValue(HKEY sourceKey, uint32_t valueCount, const char* destinationPath,
                              HKEY destinationRoot)
{
    return Guarded([&]() -> uint32_t {
        if (sourceKey == nullptr || IsEmpty(destinationPath))
            return machine::kInvalidParameter;
        // The count must have been taken from this same key, as CopyKey does just before.
        for (uint32_t i = 0; i < valueCount; ++i) {
            ValueEntry value;
            // Data longer than 4096 bytes ends the copy here with 234; values written before it
            // stay.
            if (uint32_t error = EnumValue(sourceKey, i, value))
                return error;
            // Stays 0 for the types not handled below, so such values are passed over without an
            // error.
            uint32_t error = 0;
            if (value.type == MREG_SZ) {
                const std::string text = TextOf(value.data);
                // Written by the direct call because SetValue refuses an empty name, and a default
                // value has one.
                error = MachineRegSetKeyValue(destinationRoot, destinationPath, value.name.c_str(), MREG_SZ,
                                              text.data(), static_cast<uint32_t>(text.size()));
            } else if (value.type == MREG_DWORD) {
                const uint32_t number = NumberOf(value.data);
                error = MachineRegSetKeyValue(destinationRoot, destinationPath, value.name.c_str(),
                                              MREG_DWORD, &number, sizeof number);
            }
            if (error)
                return error;
        }
        return 0;
    });
}
