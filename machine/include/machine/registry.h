/* The registry store of the machine root, in the shape of the Windows
 * registry calls. A plain C interface, so helper libraries and programs
 * written in any language can share the store with the installer.
 *
 * Every function returns a Windows error number: 0 success, 2 key or value
 * not found, 5 key has subkeys (delete), 6 the handle is neither a
 * predefined root nor an open key (never opened, or closed already),
 * 8 out of memory, 87 bad argument, 234 data larger than the buffer,
 * 259 no more items, 1009 the store file is damaged or not a registry
 * store, 1010 a key would nest deeper than 512 levels below its root,
 * 1018 the key was deleted while open, 32 the store stayed busy past its
 * timeout (another process holds it).
 *
 * Handles are numbers looked up in a table of open keys, never pointers;
 * they may be used and closed from any thread.
 *
 * Every write is one transaction; the store may be used by several threads
 * and processes at once. The store is the file registry.db of the machine
 * root (see machine/root.h). */
#ifndef MACHINE_REGISTRY_H
#define MACHINE_REGISTRY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MachineKey* MKEY;

/* The predefined roots, numbered as Windows numbers them. */
#define MKEY_CLASSES_ROOT ((MKEY)(uintptr_t)0x80000000u)
#define MKEY_CURRENT_USER ((MKEY)(uintptr_t)0x80000001u)
#define MKEY_LOCAL_MACHINE ((MKEY)(uintptr_t)0x80000002u)
#define MKEY_USERS ((MKEY)(uintptr_t)0x80000003u)
#define MKEY_PERFORMANCE_DATA ((MKEY)(uintptr_t)0x80000004u)
#define MKEY_CURRENT_CONFIG ((MKEY)(uintptr_t)0x80000005u)
#define MKEY_DYN_DATA ((MKEY)(uintptr_t)0x80000006u)

/* Value types. */
#define MREG_NONE 0u
#define MREG_SZ 1u
#define MREG_EXPAND_SZ 2u
#define MREG_BINARY 3u
#define MREG_DWORD 4u
#define MREG_MULTI_SZ 7u

/* Opens (or creates) `path` below `parent`; components are separated by
 * "\" and compared without regard to case. A null or empty path opens the
 * parent itself. Close the result with MachineRegCloseKey. */
uint32_t MachineRegOpenKey(MKEY parent, const char* path, MKEY* result);
uint32_t MachineRegCreateKey(MKEY parent, const char* path, MKEY* result);
uint32_t MachineRegCloseKey(MKEY key);

/* Deletes the key `path` below `parent`; it must have no subkeys (5). */
uint32_t MachineRegDeleteKey(MKEY parent, const char* path);

/* Number of subkeys and values, longest subkey and value names and data. */
uint32_t MachineRegQueryInfoKey(MKEY key, uint32_t* subkeys, uint32_t* values,
                                uint32_t* maxSubkeyLen, uint32_t* maxValueNameLen,
                                uint32_t* maxValueLen);

/* The index-th subkey in case-insensitive name order. `nameSize` is the
 * buffer size in, the name's length (without its NUL) out. */
uint32_t MachineRegEnumKey(MKEY key, uint32_t index, char* name, uint32_t* nameSize);

/* The index-th value in creation order. Any of the out pointers may be null.
 * `dataSize` is the buffer size in, the data size out (also on 234). */
uint32_t MachineRegEnumValue(MKEY key, uint32_t index, char* name, uint32_t* nameSize,
                             uint32_t* type, void* data, uint32_t* dataSize);

/* Reads a value; a null or empty name is the key's default value. Text
 * values are stored as given; the NUL is added on reading when room is left.
 * With `data` null only the type and size are returned. Writing takes a
 * null `data` with size 0 as empty data; sizes of 2 GiB and more are 87. */
uint32_t MachineRegQueryValue(MKEY key, const char* name, uint32_t* type, void* data,
                              uint32_t* dataSize);
uint32_t MachineRegSetValue(MKEY key, const char* name, uint32_t type, const void* data,
                            uint32_t dataSize);
uint32_t MachineRegDeleteValue(MKEY key, const char* name);

/* A value of the key `subKey` below `key` (null or empty: `key` itself),
 * answered as MachineRegOpenKey followed by MachineRegQueryValue would
 * answer, in one read of the store: quicker, and no other process's change
 * comes between finding the key and reading its value. */
uint32_t MachineRegGetValue(MKEY key, const char* subKey, const char* name, uint32_t* type, void* data,
                            uint32_t* dataSize);
/* Creates `subKey` below `key` when missing and writes a value into it, as
 * MachineRegCreateKey followed by MachineRegSetValue, in one transaction: a
 * write that fails leaves no key behind that it created. */
uint32_t MachineRegSetKeyValue(MKEY key, const char* subKey, const char* name, uint32_t type,
                               const void* data, uint32_t dataSize);

/* Call after a deletion that removed a secret (a password): makes what
 * deletions removed from the store of the current root unrecoverable now.
 * Deleted data is always overwritten inside the store file; this also
 * writes the newest state back into the file and empties the store's
 * write-ahead log, which still holds older copies. 32 when another
 * connection keeps reading an older state past the busy timeout, or the
 * calling thread is inside a registry transaction: the copies remain then. */
uint32_t MachineRegEraseDeleted(void);

/* The key's access list cannot be set: the store has no key security. 50. */
uint32_t MachineRegSetKeySecurity(MKEY key);

#ifdef __cplusplus
}
#endif

#endif
