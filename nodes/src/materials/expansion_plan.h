#pragma once
// Small graph helpers of the PBR, quick and uber materials; their writes go
// through the planned writes of planned_graph.h.

#include "materials/planned_graph.h"

namespace ox::nodes {

// An array input grown to at least n elements; existing elements are kept,
// so a graph that already has them raises no event.
inline void ensureElements(sdk::Input array, u64 n)
{
    if (!array)
        return;
    while (array.inputCount() < n) {
        if (!array.appendElement())
            return;
    }
}

// Member `member` of element i of an array input, or an empty handle.
inline sdk::Input elementMember(const sdk::Input& array, u64 i, const char* member)
{
    if (!array || i >= array.inputCount())
        return sdk::Input();
    const sdk::Input element = array[i];
    if (!element || !element.hasInput(String(member)))
        return sdk::Input();
    return element[String(member)];
}

// The input at a path of a node ("base.color"), or an empty handle.
inline sdk::Input pathInput(const sdk::Node& node, const char* path)
{
    return node ? node.findInput(String(path)) : sdk::Input();
}

// The output of that name of a node, or an empty handle for no node.
inline sdk::Output outputOf(const sdk::Node& node, const char* name)
{
    return node ? node.output(String(name)) : sdk::Output();
}

} // namespace ox::nodes
