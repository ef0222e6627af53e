/*
 * jobhook — the spooler-side job hook of the printer driver.
 *
 * The spooler (on Linux: the CUPS filter program jobhook-filter) starts a job
 * with DrvSplStartDoc, pushes the job's data through DrvSplWritePrinter and
 * ends it with DrvSplEndDoc or DrvSplAbort, then DrvSplClose. The data is a
 * stream of tagged blocks:
 *
 *   offset 0  4 bytes  tag "DMCS" (command block) or "TADS" (data block)
 *   offset 4  4 bytes  body length, little-endian
 *   offset 8  body
 *
 * Command bodies start with the command number (1 start document, 2 start
 * page, 3 end page, 4 end document, 5 update print information, 6 abort);
 * data bodies are records of size (u32), unit length (u32) and size bytes.
 * Blocks drive a filter library found beside this module: the module file
 * "<name>ud.so" loads "<name>um.so" from the same directory.
 */
#ifndef JOBHOOK_JOBHOOK_H
#define JOBHOOK_JOBHOOK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define JOBHOOK_EXPORT __attribute__((visibility("default")))

/* ---- Spooler entry points ------------------------------------------------ */

/* Job handles are entries in the module's table of live jobs, safe to use
 * from several threads (one job's calls one after another). A handle that is
 * no live job (null, forged, or already closed) is refused without being
 * dereferenced: the calls with a result return FALSE, and every call sets
 * errno to EBADF (invalid handle). No exception leaves these calls.
 *
 * Returns the job handle, or a null pointer when the filter library (or its
 * DrvFBStartDoc) or memory is unavailable. */
JOBHOOK_EXPORT void* DrvSplStartDoc(void* printer, uint32_t jobId);
/* Takes all `count` bytes (and sets *written) or refuses them all (FALSE),
 * e.g. when they do not fit the 1 MiB stream buffer. */
JOBHOOK_EXPORT int32_t DrvSplWritePrinter(void* job, const void* buffer, uint32_t count,
                                          uint32_t* written);
JOBHOOK_EXPORT int32_t DrvSplStartPage(void* job);
JOBHOOK_EXPORT int32_t DrvSplEndPage(void* job);
JOBHOOK_EXPORT void DrvSplEndDoc(void* job);
JOBHOOK_EXPORT void DrvSplAbort(void* job);
JOBHOOK_EXPORT void DrvSplClose(void* job);

/* ---- Services of the host spooler ------------------------------------------ */

/* Writes `size` bytes to the printer's port; non-zero on success. */
typedef int32_t JobHookWritePrinter(void* printer, const void* buffer, uint32_t size,
                                    uint32_t* written);
/* Reads a printer data value such as "FilePrinting" into `data`; returns 0 on
 * success, 2 when the value does not exist, 122 when `size` is too small
 * (with *needed set). */
typedef uint32_t JobHookGetPrinterData(void* printer, const char* name, void* data,
                                       uint32_t size, uint32_t* needed);

typedef struct JobHookSpooler {
    JobHookWritePrinter* writePrinter;
    JobHookGetPrinterData* getPrinterData;
} JobHookSpooler;

/* The host registers its services once, before its first job. Without them
 * every port write fails and no printer data value exists. */
JOBHOOK_EXPORT void JobHookSetSpooler(const JobHookSpooler* spooler);

/* What a job went through, for a host that must tell its user whether the
 * job came out whole. */
typedef struct JobHookJobInfo {
    uint32_t status;            /* JOBHOOK_STATUS_* bits */
    uint32_t bufferedBytes;     /* bytes still waiting for the rest of a block */
    uint32_t filterJobOpen;     /* the filter holds a job handle (from command 1; kept
                                   after a successful end of document, as the
                                   filter decides what it means then) */
    uint32_t failedCommands;    /* command blocks that failed */
    uint32_t failedDataBlocks;  /* data blocks that failed or were malformed */
    uint32_t discardedBytes;    /* bytes thrown away at unknown block tags */
    uint32_t documentOpen;      /* command 1 opened a document that no command 4
                                   or 6 has ended */
} JobHookJobInfo;

#define JOBHOOK_STATUS_STARTED 0x1u
#define JOBHOOK_STATUS_ENDED 0x2u
#define JOBHOOK_STATUS_ABORTED 0x4u

/* Fills *info; FALSE for a handle that is not a live job. */
JOBHOOK_EXPORT int32_t JobHookGetJobInfo(void* job, JobHookJobInfo* info);

/* ---- The filter library's interface ---------------------------------------- */

/* Every DrvFB entry point takes six pointer-sized arguments and returns a
 * pointer-sized value, non-zero meaning success:
 *
 *   DrvFBStartDoc     (printer, WritePortCallback, printer, 0, 0, payload) -> filter job
 *   DrvFBStartPage    (filter job, 0, 0, 0, 0, payload)
 *   DrvFBEndPage      (filter job, word & 0xFFFFFF, word >> 24, 0, 0, 0)
 *   DrvFBEndDoc       (filter job, 0, 0, 0, 0, 0)
 *   DrvFBUpdatePInfo  (filter job, 0, 0, 0, 0, payload)
 *   DrvFBAbort        (filter job, word, 0, 0, 0, 0)
 *   DrvFBWritePrinter (filter job, byte count, unit length or 0, 0, 0, data)
 *
 * "payload" is the address of the command's bytes after the command number;
 * "word" is the little-endian u32 at the start of the payload. */
typedef uintptr_t DrvFBEntry(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t);

/* The port writer handed to DrvFBStartDoc. The filter may call it only from
 * inside its own entry points; a zero argument writes nothing and succeeds. */
typedef int32_t JobHookWritePort(void* printer, const void* buffer, uint32_t size);

#ifdef __cplusplus
}
#endif

#endif
