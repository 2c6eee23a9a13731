#pragma once
// Reading the orvane solver's settings from scene nodes: each value falls
// back to the given default when the node or its input is missing.

#include <ox/string.h>
#include <ox/types.h>

#include <tovra_sdk/handles.h>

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
