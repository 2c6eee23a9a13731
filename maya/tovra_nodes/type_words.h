#pragma once
// The tables write lists of types as one text of space-separated words.

#include <ox/string.h>
#include <ox/types.h>

namespace ox::tovra_maya::nodes {

// Calls f with each word of the list, in order; runs of spaces separate words.
template <class F>
void forEachWord(const char* list, F&& f)
{
    const char* p = list;
    while (*p) {
        while (*p == ' ')
            ++p;
        const char* end = p;
        while (*end && *end != ' ')
            ++end;
        if (end != p)
            f(ox::String(p, static_cast<u64>(end - p)));
        p = end;
    }
}

} // namespace ox::tovra_maya::nodes
