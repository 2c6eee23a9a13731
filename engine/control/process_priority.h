#pragma once
// The render process's priority. The settings speak of low, normal and high;
// on this system a priority is a nice value, and an unprivileged process can
// only ever make itself nicer. So "low" lowers every thread of the process to
// the below-normal nice value (threads already nicer stay), "normal" leaves
// the process as it is, and "high" cannot be had: the process keeps its
// priority and the developer log says so once.

#include <ox/string.h>
#include <ox/types.h>

namespace ox::tovra {

enum class ProcessPriority : u8 { belowNormal, normal, aboveNormal };

// "low" and every unknown text -> belowNormal, "normal" -> normal, "high" ->
// aboveNormal (never more); compared without regard to case.
ProcessPriority processPriorityFor(const String& text);

// The nice value a thread at `currentNice` gets for a priority: never lower
// (= higher priority) than it already is.
int niceValueFor(ProcessPriority priority, int currentNice);

// Applies the priority to every thread of the process.
void applyProcessPriority(ProcessPriority priority);

} // namespace ox::tovra
