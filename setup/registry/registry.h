// The installer's one way into the registry: static operations that open
// what they need, do one job and close again. Every operation returns a
// Windows error number (0 success, 8 when memory runs out); no exception
// leaves them, and nothing is logged here: the callers decide what to log.
//
// The class also writes a key tree into a dump file (sections named
// "<root name>\<key path>", lines "\"name\"=\"text\"", "\"name\"=dword:%08x",
// "\"name\"=hex:") and loads such a file back into the registry.
#pragma once

#include "machine/registry.h"

#include <cstdint>
#include <functional>
#include <string>

// The predefined roots under their Windows names.
using HKEY = MKEY;
#ifndef HKEY_CLASSES_ROOT
#define HKEY_CLASSES_ROOT MKEY_CLASSES_ROOT
#define HKEY_CURRENT_USER MKEY_CURRENT_USER
#define HKEY_LOCAL_MACHINE MKEY_LOCAL_MACHINE
#define HKEY_USERS MKEY_USERS
#define HKEY_PERFORMANCE_DATA MKEY_PERFORMANCE_DATA
#define HKEY_CURRENT_CONFIG MKEY_CURRENT_CONFIG
#define HKEY_DYN_DATA MKEY_DYN_DATA
#endif

class CRegistry {
public:
    // Reads a text value into `buffer` of `bufferSize` bytes: 87 for a
    // missing argument or a value that is not text, 234 for text of 4096
    // bytes or more, 122 when `bufferSize` cannot hold the text and its
    // terminating zero. A size of 0xFFFFFFFF skips that check and is only
    // for a buffer of 4096 bytes, which holds any text this reads; pass the
    // real size of any other buffer.
    static uint32_t GetValue(const char* keyPath, const char* valueName, char* buffer, HKEY root,
                             uint32_t bufferSize);
    // Reads a text value of fewer than 4096 bytes into `text`, which stays
    // as it was on failure; the errors of the buffer form above.
    static uint32_t GetValue(const char* keyPath, const char* valueName, std::string& text, HKEY root);
    // Reads a number value; 87 for a missing argument or a value that is
    // not a number. The size argument is not used.
    static uint32_t GetValue(const char* keyPath, const char* valueName, uint32_t* value,
                             HKEY root, uint32_t size);

    // Create the key when missing and write a text or number value.
    static uint32_t SetValue(const char* keyPath, const char* valueName, const char* text,
                             HKEY root);
    static uint32_t SetValue(const char* keyPath, const char* valueName, uint32_t value,
                             HKEY root);

    static uint32_t DeleteValue(const char* keyPath, const char* valueName, HKEY root);

    // onlyThisKey: delete the key alone, failing when it has subkeys.
    // Otherwise delete it with its subkeys, then its ancestors that are left
    // empty, down to (not including) the first-level key.
    static uint32_t DeleteKey(const char* keyPath, bool onlyThisKey, HKEY root);

    // Copies the text and number values of a key (and its subkeys when
    // asked). The destination comes into being only through the writes.
    static uint32_t CopyKey(const char* sourcePath, const char* destinationPath,
                            bool withSubkeys, HKEY sourceRoot, HKEY destinationRoot);

    // Something a dump had to leave out: a key with its subtree (`value`
    // null) or one value of `key`, and why as a Windows error number (13:
    // the file cannot carry its name or text unchanged).
    struct DumpOmission {
        const char* key;  // "<root name>\<path>"
        const char* value;
        uint32_t error;
    };
    using DumpOmissionSink = std::function<void(const DumpOmission&)>;

    // Writes the key tree into a dump file that must not exist yet (80).
    // What the file cannot carry unchanged is left out, and so is what
    // cannot be read: a key whose section name would be longer than 255
    // bytes, would end in a blank, quote or "]", or holds a line break, an
    // open quote or a comment marker (with its subtree); a text or number
    // value whose name starts or ends with a blank or quote or holds "=",
    // or whose text starts or ends with a quote or holds a line break, or
    // whose line would pass 4095 bytes. Each omission is told to `omitted`,
    // so the caller can log it, and the dump's result is the first one's
    // error (13 for what the file cannot carry); everything else is still
    // written. Raw-bytes values are written as a bare "hex:" marker and
    // other types not at all: that is the file's format, not an omission.
    static uint32_t SaveToFile(const char* keyPath, const char* fileName, HKEY root,
                               const DumpOmissionSink& omitted = {});

    // Writes every key and value of a dump file into the registry. Lines
    // that cannot be written are skipped; the result is 0 when everything
    // was written, else the error of the first line or key that failed.
    static uint32_t LoadFromFile(const char* fileName);

    // The building blocks of the operations above.
    static uint32_t DeleteSubKey(const char* keyPath, HKEY root);
    static uint32_t DeleteEmptyParent(const char* keyPath, HKEY root);
    // Keys carry no access lists on this machine: 50 (not supported) for an
    // existing key.
    static uint32_t SetDaclPermission(const char* keyPath, HKEY root);
    static uint32_t CopyValue(HKEY sourceKey, uint32_t valueCount, const char* destinationPath,
                              HKEY destinationRoot);
};
