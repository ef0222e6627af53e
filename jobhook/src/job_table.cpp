/*
 * Maps numeric handles to shared job states under one mutex. Lookups copy the reference and
 * removal moves it out, so a job outlives its table entry while a call holds it.
 */
#include "job_table.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace jobhook {
namespace {

// The spooler may call from several threads, one job each.
std::mutex g_mutex;
std::unordered_map<uintptr_t, JobRef> g_jobs;
uintptr_t g_lastHandle = 0;

}  // namespace

void* AddJob(SplJobState* state, void (*release)(SplJobState*))
{
    JobRef job(state, release);
    std::lock_guard lock(g_mutex);
    // Counting starts at 1, so a null handle is never live.
    const uintptr_t handle = ++g_lastHandle;
    g_jobs.emplace(handle, std::move(job));
    return reinterpret_cast<void*>(handle);
}

JobRef FindJob(void* handle)
{
    std::lock_guard lock(g_mutex);
    const auto it = g_jobs.find(reinterpret_cast<uintptr_t>(handle));
    return it == g_jobs.end() ? nullptr : it->second;
}

JobRef RemoveJob(void* handle)
{
    std::lock_guard lock(g_mutex);
    const auto node = g_jobs.extract(reinterpret_cast<uintptr_t>(handle));
    // Moving the reference out lets release run after the mutex is unlocked.
    return node.empty() ? nullptr : std::move(node.mapped());
}

}  // namespace jobhook
