/*
 * Turns a priority setting into nice values and applies them thread by thread.
 * applyProcessPriority lists the threads in /proc/self/task and hands each to lowerThread, which
 * reads the current value, asks niceValueFor for the target and writes it if it differs. Only
 * belowNormal gets that far; the other two return before the listing.
 */
#include "engine/control/process_priority.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include <dirent.h>
#include <sys/resource.h>

#include "engine/runtime/thread_services.h"

namespace ox::tovra {

ProcessPriority processPriorityFor(const String& text)
{
    const String t = text.toLower(true);
    if (t == "normal")
        return ProcessPriority::normal;
    if (t == "high")
        return ProcessPriority::aboveNormal;
    return ProcessPriority::belowNormal;
}

int niceValueFor(ProcessPriority priority, int currentNice)
{
    if (priority == ProcessPriority::belowNormal && currentNice < belowNormalNice)
        return belowNormalNice;
    return currentNice;
}

namespace {

// Nice values belong to threads here: the process's priority is that of each
// of its threads.
void lowerThread(int tid, ProcessPriority priority)
{
    // A nice value of -1 is valid, so errno is cleared first to tell a failed call from a thread
    // at -1.
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (current == -1 && errno != 0)
        return; // the thread has ended
    const int target = niceValueFor(priority, current);
    if (target != current)
        setpriority(PRIO_PROCESS, static_cast<id_t>(tid), target);
}

} // namespace

void applyProcessPriority(ProcessPriority priority)
{
    if (priority == ProcessPriority::aboveNormal) {
        static std::atomic<bool> told{false};
        // exchange returns the old value, so one caller logs even when several threads arrive
        // together.
        if (!told.exchange(true))
            logDevInfo("The process priority cannot be raised without privileges; it stays normal.");
        return;
    }
    if (priority == ProcessPriority::normal)
        return;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
        lowerThread(0, priority); // at least the calling thread
        return;
    }
    while (dirent* entry = readdir(tasks)) {
        // Skips the . and .. entries; the numeric names are thread ids.
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        lowerThread(std::atoi(entry->d_name), priority);
    }
    closedir(tasks);
}

} // namespace ox::tovra
