/*
 * colorxf.h — public interface of libcolorxf.so, the colour transform module
 * of the printer driver's rendering side.
 *
 * C linkage, the platform's standard 64-bit calling convention (System V
 * AMD64 on Linux). Every record below is shared with the calling driver in
 * 4-byte packing: 8-byte pointers are NOT padded to 8-byte boundaries. The
 * static assertions at the end of this file pin every offset and size; a
 * driver that includes this header gets a compile error rather than a
 * silently different layout.
 *
 * Memory ownership (what the driver interface calls "global memory"):
 *   - Blocks that the module hands to the caller — archive entries returned
 *     by KT_ExtractTempICCEntry and by KT_MoveICCEntry operation 4 — are
 *     malloc() blocks; the caller releases them with free().
 *   - Tables returned by KT_CreateTransformTable go back through
 *     KT_ReleaseTransformTable (never free() them yourself).
 *   - Tables and LUTs that the bulk set-ups write into a KtBulkSetup /
 *     KtBulkSetup2 record belong to the record until
 *     KTBB_ReleaseTransformTables / KTBB2_ReleaseTransformTables.
 *   - Profile memory held by a KtTransformContext is released by
 *     KT_ReleaseICCTransform.
 *
 * Messages (errors and the debug string of the module):
 *   The module has no display. Each message is one report with its
 *   caption, text and kind, delivered to the handler that the host
 *   installs with KT_SetMessageHandler. By default a report is written as
 *   ONE line to standard error:
 *       colorxf: <caption>: <text>
 *   with CR and LF in the text shown as "\r" and "\n". The module writes
 *   nothing else to stdout or stderr.
 *   No export lets an exception out: running out of memory ends the call
 *   with its failure result (0, null, or nothing done) and a KT_MSG_ERROR
 *   report "<export>: out of memory".
 *
 * Files:
 *   - Profile archive: the module's own path with the text after the last
 *     "." of its file name replaced by "CTD" (libcolorxf.CTD beside
 *     libcolorxf.so). A change holds an exclusive flock on the archive,
 *     writes a new archive under a fresh temporary name ("…CT$.XXXXXX") and
 *     renames it over the old one, so readers never see a mixture.
 *   - Table cache: "<dir>/libcolorxf.CCC" and "libcolorxf1..3.CCC", where
 *     <dir> is the user's private temporary directory: $TMPDIR when set,
 *     else $XDG_RUNTIME_DIR, else /tmp; when that directory is writable by
 *     others, a per-user subdirectory "colorxf-<uid>" of mode 0700 inside
 *     it. Cache files are opened without following links, must be regular
 *     files owned by the user, and are written to a temporary name and
 *     renamed into place.
 *
 * Threads: different contexts and records may be used from different
 * threads. Table building and the cache switch take one process-wide lock.
 * The midtone and tone-curve caches of the pipeline are per thread.
 */
#ifndef COLORXF_H
#define COLORXF_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define KT_API __declspec(dllexport)
#else
#define KT_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Output kinds. */
enum {
    KT_KIND_NONE = 0,
    KT_KIND_RGB = 1,
    KT_KIND_CMY = 2,
    KT_KIND_CMYK = 3,
    KT_KIND_BLACK = 4,
    KT_KIND_CMY_PUREBLACK = 5,
    KT_KIND_6CLR = 6,
    KT_KIND_GRAY = 7
};

/* KtProfileSource.kind values. */
enum {
    KT_SOURCE_NONE = -1,    /* no profile (output: "same as input") */
    KT_SOURCE_FILE = 0,     /* any value other than -1, 1, 2 means a file */
    KT_SOURCE_ENTRY = 1,    /* archive entry number */
    KT_SOURCE_MAPPED = 2    /* archive map: entry id and sub-index */
};

/* KtTransformContext.flags */
#define KT_CTX_NO_CACHE 0x01u        /* never use the table cache */
#define KT_CTX_NO_FINAL 0x02u        /* no final-output conversion */

/* KtAdjustments.flags */
#define KT_ADJ_NO_CACHE 0x01u
#define KT_ADJ_SKIP_BCS 0x02u        /* brightness / contrast / saturation */
#define KT_ADJ_SKIP_RGB 0x04u        /* red / green / blue balance */
#define KT_ADJ_SKIP_CMY 0x08u        /* cyan / magenta / yellow balance */
#define KT_ADJ_SKIP_MIDTONE 0x10u
#define KT_ADJ_SKIP_CURVE 0x20u
#define KT_ADJ_NO_BLACK 0x40u        /* no black generation, 3-channel tables */

/* KtAdjustments.curveFlags */
#define KT_CURVE_SMOOTH 0x01u

/* Number of nodes per table plane, bytes per plane, spare bytes. */
#define KT_TABLE_NODES 4913
#define KT_TABLE_PLANE_BYTES 9826
#define KT_TABLE_SPARE_BYTES 256
#define KT_TABLE_BYTES(channels) ((size_t)(channels) * KT_TABLE_PLANE_BYTES + KT_TABLE_SPARE_BYTES)

#define KT_ARCHIVE_MAX_ENTRIES 48
#define KT_ARCHIVE_HEADER_BYTES 3204

#pragma pack(push, 4)

/* Where a profile comes from (132 bytes). */
typedef struct KtProfileSource {
    int32_t kind;                   /*   0: -1 none, 1 entry, 2 mapped, else file */
    union {
        char path[128];             /*   4: kind 0: file path, NUL-terminated   */
        struct {
            int32_t id;             /*   4: kinds 1, 2: entry id                  */
            int32_t subIndex;       /*   8: kind 2: sub-index                     */
        } entry;
    } u;
} KtProfileSource;

/* Four words shared by the context and the adjustment record (16 bytes). */
typedef struct KtOutputSettings {
    int32_t reserved;               /*   0: not interpreted                      */
    int32_t finalKind;              /*   4: requested final output kind, 0 = profile kind */
    float value1;                   /*   8: not interpreted (cache key only)     */
    float value2;                   /*  12: not interpreted (cache key only)     */
} KtOutputSettings;

/* ICC transform context (856 bytes), owned by the caller. */
typedef struct KtTransformContext {
    uint32_t flags;                 /*   0: KT_CTX_*                              */
    int32_t slot;                   /*   4: 0..4; 1..3 select a cache file        */
    int32_t profileKind;            /*   8: written by the module                 */
    int32_t finalKind;              /*  12: written by the module                 */
    char inputDescription[256];     /*  16: written by the module                 */
    char outputDescription[256];    /* 272: written by the module                 */
    KtProfileSource input;          /* 528                                        */
    KtProfileSource output;         /* 660: kind -1 = input serves as output      */
    KtOutputSettings outputSettings; /* 792                                      */
    void* transform;                /* 808: Little CMS transform                  */
    void* inputProfile;             /* 816                                        */
    void* outputProfile;            /* 824: same handle as input for kind -1      */
    int32_t inputSize;              /* 832: bytes of an archive entry, 0 for a file */
    int32_t outputSize;             /* 836                                        */
    void* inputMemory;              /* 840: malloc block of an archive entry      */
    void* outputMemory;             /* 848                                        */
} KtTransformContext;

/* Colour adjustments (100 bytes). Neutral value of every adjustment: 50. */
typedef struct KtAdjustments {
    uint32_t flags;                 /*   0: KT_ADJ_*                              */
    int32_t reserved0;              /*   4 */
    int32_t brightness;             /*   8 */
    int32_t contrast;               /*  12 */
    int32_t saturation;             /*  16 */
    int32_t reserved1;              /*  20 */
    int32_t red;                    /*  24 */
    int32_t green;                  /*  28 */
    int32_t blue;                   /*  32 */
    int32_t reserved2;              /*  36 */
    int32_t cyan;                   /*  40 */
    int32_t magenta;                /*  44 */
    int32_t yellow;                 /*  48 */
    int32_t reserved3;              /*  52 */
    int32_t reserved4;              /*  56 */
    int32_t midtone;                /*  60 */
    uint32_t curveFlags;            /*  64: KT_CURVE_SMOOTH                       */
    int32_t curveInLow;             /*  68: 0..255 */
    int32_t curveOutLow;            /*  72 */
    int32_t curveInHigh;            /*  76 */
    int32_t curveOutHigh;           /*  80 */
    KtOutputSettings outputSettings; /* 84: final kind for tables without profiles */
} KtAdjustments;

/* Filled by KT_GetProfileInfo (284 bytes). */
typedef struct KtProfileInfo {
    int32_t headerIntent;           /*   0: 2 perceptual, 3 relative, 1 saturation, 4 absolute, 0 other */
    int32_t saturationSupported;    /*   4: as output, 1/0 */
    int32_t perceptualSupported;    /*   8 */
    int32_t relativeSupported;      /*  12 */
    int32_t absoluteSupported;      /*  16 */
    int32_t colorSpace;             /*  20: 1 RGB, 2 CMY, 3 CMYK, 6 6CLR, 7 GRAY, -1 other */
    int32_t size;                   /*  24: bytes of the archive entry, 0 for a file */
    char description[256];          /*  28 */
} KtProfileInfo;

/* An interpolation table: one block of channels * 9826 + 256 bytes.
 * Node (x, y, z) of a plane is entry x + 17*y + 289*z; entries are ink
 * levels * 64. The planes follow the channel count directly (offset 4). */
typedef struct KtTable {
    int32_t channels;               /*   0: 1, 3, 4 or 6 */
    int16_t planes[1];              /*   4: channels * 4913 values, then 256 spare bytes */
} KtTable;

/* Record of the KTBB_ family (156 bytes). */
typedef struct KtBulkSetup {
    int32_t mode;                   /*   0: 0..4 */
    int32_t cache;                  /*   4: non-zero enables the table cache */
    int32_t paperType;              /*   8: 64 selects the first entry family */
    int32_t ditherMode;             /*  12: only reported */
    int32_t resolution;             /*  16: 1200 selects the high-resolution entries */
    int32_t brightness;             /*  20 */
    int32_t contrast;               /*  24 */
    int32_t saturation;             /*  28 */
    int32_t red;                    /*  32 */
    int32_t green;                  /*  36 */
    int32_t blue;                   /*  40 */
    int32_t midtone;                /*  44 */
    int32_t curveInLow;             /*  48 */
    int32_t curveOutLow;            /*  52 */
    int32_t curveInHigh;            /*  56 */
    int32_t curveOutHigh;           /*  60 */
    int32_t curveSmooth;            /*  64: non-zero = smooth */
    int32_t tableCount;             /*  68: written by the module */
    KtTable* table0;                /*  72 (mode 0: the 256-byte gray LUT) */
    KtTable* table1;                /*  80 */
    int32_t lutCount;               /*  88 */
    uint8_t* luts[8];               /*  92: 0 gray-to-black, 1..4 output LUTs C, M, Y, K */
} KtBulkSetup;

/* Record of the KTBB2_ family (484 bytes). */
typedef struct KtBulkSetup2 {
    int32_t mode;                   /*   0 */
    int32_t cache;                  /*   4 */
    int32_t paperType;              /*   8: not used by this family */
    int32_t ditherMode;             /*  12: not used */
    int32_t resolution;             /*  16: not used */
    int32_t brightness;             /*  20 */
    int32_t contrast;               /*  24 */
    int32_t saturation;             /*  28 */
    int32_t red;                    /*  32 */
    int32_t green;                  /*  36 */
    int32_t blue;                   /*  40 */
    int32_t midtone;                /*  44 */
    int32_t curveInLow;             /*  48 */
    int32_t curveOutLow;            /*  52 */
    int32_t curveInHigh;            /*  56 */
    int32_t curveOutHigh;           /*  60 */
    int32_t curveSmooth;            /*  64 */
    KtProfileSource input;          /*  68 */
    KtProfileSource output;         /* 200 */
    const uint8_t* toneLut;         /* 332: mode-0 tone LUT (256 bytes) or null */
    const uint8_t* channelLuts[4];  /* 340: caller LUTs C, M, Y, K or null */
    const uint8_t* grayLutSource;   /* 372: 256 bytes or null */
    uint8_t reserved[16];           /* 380: keep zero */
    int32_t tableCount;             /* 396: written by the module */
    KtTable* table0;                /* 400 */
    KtTable* table1;                /* 408 */
    int32_t lutCount;               /* 416 */
    uint8_t* luts[8];               /* 420: 0 gray (inverted), 1..4 C, M, Y, K, 5 white side */
} KtBulkSetup2;

/* One entry of the archive header (64 bytes). */
typedef struct KtArchiveEntry {
    char name[48];                  /*   0: NUL-terminated, at most 47 characters */
    int32_t length;                 /*  48 */
    int32_t offset;                 /*  52: from the start of the file */
    int32_t storedSize;             /*  56: equal to length */
    int32_t reserved;               /*  60: zero */
} KtArchiveEntry;

/* The archive header exactly as on disk (3204 bytes, little-endian). */
typedef struct KtArchiveHeader {
    int32_t count;                  /*   0: 0..48 */
    int32_t map[16][2];             /*   4: entry numbers for (id, sub-index 0/1) */
    KtArchiveEntry entries[48];     /* 132 */
} KtArchiveHeader;

/* The caller's in-memory archive record (3344 bytes). */
typedef struct KtArchive {
    int32_t reserved;               /*   0 */
    char path[128];                 /*   4: empty = the module's archive */
    void* handle;                   /* 132: null when closed (see KT_InitICCArcHeader) */
    KtArchiveHeader header;         /* 140 */
} KtArchive;

#pragma pack(pop)

/* Kinds of a report delivered to the message handler. */
#define KT_MSG_ERROR 0x00000010u     /* an error */
#define KT_MSG_TASKMODAL 0x00002000u /* with KT_MSG_ERROR: the colour engine's own errors */
#define KT_MSG_DEBUG 0x00010000u     /* the debug string; caption "" */
#define KT_MSG_ARGUMENT 0x00020000u  /* a refused argument (null pointer, bad kind) */

/* Receives every report. caption and text are NUL-terminated and valid only
 * during the call. The handler may be called from any thread that calls the
 * module. */
typedef void (*KtMessageHandler)(void* user, const char* caption, const char* text, uint32_t kind);

/* Installs the handler (null restores the default one-line-to-stderr
 * handler). */
KT_API void KT_SetMessageHandler(KtMessageHandler handler, void* user);

/* Transforms and profile information */
KT_API int32_t KT_CreateICCTransform(KtTransformContext* context);
KT_API void KT_ReleaseICCTransform(KtTransformContext* context);
KT_API void KT_DoICCTransform(KtTransformContext* context, const uint16_t input[3], uint16_t output[6]);
KT_API int32_t KT_GetProfileInfo(const KtProfileSource* source, KtProfileInfo* info);

/* Interpolation tables and bulk conversion */
KT_API void KT_DoGenTransform(KtTransformContext* context, const KtAdjustments* adjustments,
                              const uint8_t input[3], double output[6]);
KT_API KtTable* KT_CreateTransformTable(KtTransformContext* context, const KtAdjustments* adjustments);
KT_API void KT_ReleaseTransformTable(KtTable* table);
/* output receives one byte per table channel (at least 4 bytes); a
 * one-channel table gives {0, 0, 0, K}; a three-channel table writes bytes
 * 0..2 only; without a table {255-R, 255-G, 255-B, 0}. */
KT_API void KT_DoTransformTable(const KtTable* table, const uint8_t input[3], uint8_t* output);
/* input: 0xTTRRGGBB pixels (tag ignored); output: 4 bytes per pixel in the
 * order Y, M, C, K (K = 0 for a three-channel table). */
KT_API void KT_DoTransformTableBulk(const KtTable* table, const uint32_t* input, uint8_t* output,
                                    int32_t count);

KT_API int32_t KTBB_CreateTransformTables(KtBulkSetup* setup);
KT_API void KTBB_ConvertBulk(KtBulkSetup* setup, uint32_t* pixels, int32_t count);
KT_API void KTBB_ReleaseTransformTables(KtBulkSetup* setup);
KT_API int32_t KTBB2_CreateTransformTables(KtBulkSetup2* setup);
KT_API void KTBB2_ConvertBulk(KtBulkSetup2* setup, uint32_t* pixels, int32_t count);
KT_API void KTBB2_ReleaseTransformTables(KtBulkSetup2* setup);

/* Table cache and profile archive */
KT_API void KT_EnableTransformTableCache(int32_t enable);
/* mode 0: load the header (1; 2 when handle was non-null; 0 cannot open);
 * mode 1: write the header (1 when all 3204 bytes were written). The module
 * never leaves a handle in the record; a non-null handle on entry is taken
 * as "already open by the caller": it is never dereferenced or closed, and
 * a rewrite then does not rename (result 0). */
KT_API int32_t KT_InitICCArcHeader(KtArchive* archive, int32_t mode);
/* operation 0 insert, 1 delete, 2 replace, 3 export, 4 read (argument =
 * void** receiving a malloc block), 5 move (argument = target position cast
 * to a pointer: (void*)(intptr_t)d). */
KT_API int32_t KT_MoveICCEntry(KtArchive* archive, int32_t index, int32_t operation, void* argument);
/* block receives a malloc block (caller frees); header8 (optional) the 8
 * header bytes at offset 4 + 8 * entry number. */
KT_API int32_t KT_ExtractTempICCEntry(int32_t id, int32_t subIndex, void* header8, void** block);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* ---- Binary contract: every offset and size. ---- */
#ifdef __cplusplus
#define KT_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define KT_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif
#define KT_OFF(t, f, o) KT_STATIC_ASSERT(offsetof(t, f) == (o), #t "." #f " offset")
#define KT_SIZE(t, s) KT_STATIC_ASSERT(sizeof(t) == (s), #t " size")

KT_SIZE(KtProfileSource, 132);
KT_OFF(KtProfileSource, kind, 0);
KT_OFF(KtProfileSource, u.path, 4);
KT_OFF(KtProfileSource, u.entry.id, 4);
KT_OFF(KtProfileSource, u.entry.subIndex, 8);

KT_SIZE(KtOutputSettings, 16);
KT_OFF(KtOutputSettings, reserved, 0);
KT_OFF(KtOutputSettings, finalKind, 4);
KT_OFF(KtOutputSettings, value1, 8);
KT_OFF(KtOutputSettings, value2, 12);

KT_SIZE(KtTransformContext, 856);
KT_OFF(KtTransformContext, flags, 0);
KT_OFF(KtTransformContext, slot, 4);
KT_OFF(KtTransformContext, profileKind, 8);
KT_OFF(KtTransformContext, finalKind, 12);
KT_OFF(KtTransformContext, inputDescription, 16);
KT_OFF(KtTransformContext, outputDescription, 272);
KT_OFF(KtTransformContext, input, 528);
KT_OFF(KtTransformContext, output, 660);
KT_OFF(KtTransformContext, outputSettings, 792);
KT_OFF(KtTransformContext, transform, 808);
KT_OFF(KtTransformContext, inputProfile, 816);
KT_OFF(KtTransformContext, outputProfile, 824);
KT_OFF(KtTransformContext, inputSize, 832);
KT_OFF(KtTransformContext, outputSize, 836);
KT_OFF(KtTransformContext, inputMemory, 840);
KT_OFF(KtTransformContext, outputMemory, 848);

KT_SIZE(KtAdjustments, 100);
KT_OFF(KtAdjustments, flags, 0);
KT_OFF(KtAdjustments, reserved0, 4);
KT_OFF(KtAdjustments, brightness, 8);
KT_OFF(KtAdjustments, contrast, 12);
KT_OFF(KtAdjustments, saturation, 16);
KT_OFF(KtAdjustments, reserved1, 20);
KT_OFF(KtAdjustments, red, 24);
KT_OFF(KtAdjustments, green, 28);
KT_OFF(KtAdjustments, blue, 32);
KT_OFF(KtAdjustments, reserved2, 36);
KT_OFF(KtAdjustments, cyan, 40);
KT_OFF(KtAdjustments, magenta, 44);
KT_OFF(KtAdjustments, yellow, 48);
KT_OFF(KtAdjustments, reserved3, 52);
KT_OFF(KtAdjustments, reserved4, 56);
KT_OFF(KtAdjustments, midtone, 60);
KT_OFF(KtAdjustments, curveFlags, 64);
KT_OFF(KtAdjustments, curveInLow, 68);
KT_OFF(KtAdjustments, curveOutLow, 72);
KT_OFF(KtAdjustments, curveInHigh, 76);
KT_OFF(KtAdjustments, curveOutHigh, 80);
KT_OFF(KtAdjustments, outputSettings, 84);

KT_SIZE(KtProfileInfo, 284);
KT_OFF(KtProfileInfo, headerIntent, 0);
KT_OFF(KtProfileInfo, saturationSupported, 4);
KT_OFF(KtProfileInfo, perceptualSupported, 8);
KT_OFF(KtProfileInfo, relativeSupported, 12);
KT_OFF(KtProfileInfo, absoluteSupported, 16);
KT_OFF(KtProfileInfo, colorSpace, 20);
KT_OFF(KtProfileInfo, size, 24);
KT_OFF(KtProfileInfo, description, 28);

KT_OFF(KtTable, channels, 0);
KT_OFF(KtTable, planes, 4);

KT_SIZE(KtBulkSetup, 156);
KT_OFF(KtBulkSetup, mode, 0);
KT_OFF(KtBulkSetup, cache, 4);
KT_OFF(KtBulkSetup, paperType, 8);
KT_OFF(KtBulkSetup, ditherMode, 12);
KT_OFF(KtBulkSetup, resolution, 16);
KT_OFF(KtBulkSetup, brightness, 20);
KT_OFF(KtBulkSetup, curveOutHigh, 60);
KT_OFF(KtBulkSetup, curveSmooth, 64);
KT_OFF(KtBulkSetup, tableCount, 68);
KT_OFF(KtBulkSetup, table0, 72);
KT_OFF(KtBulkSetup, table1, 80);
KT_OFF(KtBulkSetup, lutCount, 88);
KT_OFF(KtBulkSetup, luts, 92);

KT_SIZE(KtBulkSetup2, 484);
KT_OFF(KtBulkSetup2, mode, 0);
KT_OFF(KtBulkSetup2, resolution, 16);
KT_OFF(KtBulkSetup2, brightness, 20);
KT_OFF(KtBulkSetup2, curveSmooth, 64);
KT_OFF(KtBulkSetup2, input, 68);
KT_OFF(KtBulkSetup2, output, 200);
KT_OFF(KtBulkSetup2, toneLut, 332);
KT_OFF(KtBulkSetup2, channelLuts, 340);
KT_OFF(KtBulkSetup2, grayLutSource, 372);
KT_OFF(KtBulkSetup2, reserved, 380);
KT_OFF(KtBulkSetup2, tableCount, 396);
KT_OFF(KtBulkSetup2, table0, 400);
KT_OFF(KtBulkSetup2, table1, 408);
KT_OFF(KtBulkSetup2, lutCount, 416);
KT_OFF(KtBulkSetup2, luts, 420);

KT_SIZE(KtArchiveEntry, 64);
KT_OFF(KtArchiveEntry, length, 48);
KT_OFF(KtArchiveEntry, offset, 52);
KT_OFF(KtArchiveEntry, storedSize, 56);
KT_OFF(KtArchiveEntry, reserved, 60);
KT_SIZE(KtArchiveHeader, 3204);
KT_OFF(KtArchiveHeader, map, 4);
KT_OFF(KtArchiveHeader, entries, 132);
KT_SIZE(KtArchive, 3344);
KT_OFF(KtArchive, path, 4);
KT_OFF(KtArchive, handle, 132);
KT_OFF(KtArchive, header, 140);

#undef KT_OFF
#undef KT_SIZE

#endif /* COLORXF_H */
