#pragma once
// Reading the orvane solver's settings from scene nodes: each value falls
// back to the given default when the node or its input is missing.

#include <algorithm>
#include <limits>

#include <ox/log.h>
#include <ox/string.h>
#include <ox/types.h>

#include <tovra_sdk/handles.h>
#include <tovra_sdk/interfaces/iinput.h>

namespace ox::tovra::orvane::cpu {

inline tovra_sdk::Input inputOf(const tovra_sdk::Node& node, const char* name)
{
    if (!node || !node.hasInput(String(name)))
        return tovra_sdk::Input();
    return node.input(String(name));
}

inline i64 intOf(const tovra_sdk::Node& node, const char* name, i64 fallback)
{
    const tovra_sdk::Input in = inputOf(node, name);
    return in ? in.asInt(true, nullptr) : fallback;
}

// An integer input kept in its declared range (the min and max of its node
// definition): a value outside it, as a scene file may hold, is clamped, with
// a warning naming the node and the input.
inline i64 limitedIntOf(const tovra_sdk::Node& node, const char* name, i64 fallback)
{
    tovra_sdk::Input in = inputOf(node, name);
    if (!in)
        return fallback;
    const i64 v = in.asInt(true, nullptr);
    i64 lo = std::numeric_limits<i64>::min(), hi = std::numeric_limits<i64>::max(), limit = 0;
    if (in.impl()->minInt(&limit))
        lo = limit;
    if (in.impl()->maxInt(&limit))
        hi = std::max(limit, lo);
    if (v >= lo && v <= hi)
        return v;
    const i64 used = std::clamp(v, lo, hi);
    logWarning("Node '%s', input '%s': %lld is outside the declared range %lld to %lld; clamped to %lld.",
               node.name().buf(), name, static_cast<long long>(v), static_cast<long long>(lo),
               static_cast<long long>(hi), static_cast<long long>(used));
    return used;
}

inline double realOf(const tovra_sdk::Node& node, const char* name, double fallback)
{
    const tovra_sdk::Input in = inputOf(node, name);
    return in ? in.asReal(true, nullptr) : fallback;
}

inline bool boolOf(const tovra_sdk::Node& node, const char* name, bool fallback)
{
    const tovra_sdk::Input in = inputOf(node, name);
    return in ? in.asBool(true, nullptr) : fallback;
}

inline String textOf(const tovra_sdk::Node& node, const char* name, const char* fallback)
{
    const tovra_sdk::Input in = inputOf(node, name);
    return in ? in.asString(true, nullptr) : String(fallback);
}

inline tovra_sdk::Node nodeOf(const tovra_sdk::Node& node, const char* name)
{
    const tovra_sdk::Input in = inputOf(node, name);
    return in ? in.asNode(true, nullptr) : tovra_sdk::Node();
}

} // namespace ox::tovra::orvane::cpu
