#pragma once
// The writes of one smart-material Prep, gathered first and made at the end,
// for the PBR, quick and uber materials.
//
// Their graphs copy the parent's inputs onto the top node and then overwrite
// some of the copied values or connections (the blend's normal, opacity and
// bevel). Written in that order straight into the scene, such an input would
// change twice at every Prep and raise scene events each time, and an
// interactive render that re-prepares on every event would never settle.
// The plan keeps, per input, the last value and the last connection given,
// apart from each other, and makes each write only where it changes
// something, through the guarded writes of smart_materials.h.

#include <vector>

#include "materials/smart_materials.h"

namespace ox::nodes {

class ExpansionPlan {
public:
    void real(const sdk::Input& in, double v)
    {
        if (Entry* e = at(in)) {
            e->kind = Kind::real;
            e->realValue = v;
        }
    }
    void rgba(const sdk::Input& in, const Rgba& v)
    {
        if (Entry* e = at(in)) {
            e->kind = Kind::rgba;
            e->rgbaValue = v;
        }
    }
    void node(const sdk::Input& in, const sdk::Node& v)
    {
        if (Entry* e = at(in)) {
            e->kind = Kind::node;
            e->nodeValue = v;
        }
    }
    void text(const sdk::Input& in, const String& v)
    {
        if (Entry* e = at(in)) {
            e->kind = Kind::text;
            e->textValue = v;
        }
    }
    void flag(const sdk::Input& in, bool v)
    {
        if (Entry* e = at(in)) {
            e->kind = Kind::flag;
            e->flagValue = v;
        }
    }
    // The stored value of source, read when the plan is applied.
    void valueOf(const sdk::Input& in, const sdk::Input& source)
    {
        if (!source)
            return;
        if (Entry* e = at(in)) {
            e->kind = Kind::source;
            e->source = source;
        }
    }
    // Connects to output when applied; an empty output disconnects.
    void link(const sdk::Input& in, const sdk::Output& output)
    {
        if (Entry* e = at(in)) {
            e->linked = true;
            e->link = output;
        }
    }
    void unlink(const sdk::Input& in) { link(in, sdk::Output()); }
    // Value fixed and no connection.
    void fixReal(const sdk::Input& in, double v)
    {
        real(in, v);
        unlink(in);
    }
    void fixRgba(const sdk::Input& in, const Rgba& v)
    {
        rgba(in, v);
        unlink(in);
    }
    void mirror(const sdk::Input& in, const sdk::Input& source)
    {
        if (!source)
            return;
        valueOf(in, source);
        link(in, source.output());
    }
    // The copy step: every input of from that to has under the same name
    // and type, except the very same input, arrays and objects.
    void copy(const sdk::Node& from, const sdk::Node& to)
    {
        if (!from || !to || from == to)
            return;
        for (const sdk::Input& source : from.inputs()) {
            if (!source)
                continue;
            const AttrType type = source.type();
            if (type == AttrType::Null)
                continue;
            const String name = source.name();
            if (!to.hasInput(name, type))
                continue;
            const sdk::Input target = to.input(name);
            if (!target || target == source || source.isArray(AttrType::Null) || source.isObject())
                continue;
            mirror(target, source);
        }
    }

    // Makes the gathered writes, each only where it changes something, and
    // empties the plan.
    void apply()
    {
        for (Entry& e : m_entries) {
            switch (e.kind) {
            case Kind::none: break;
            case Kind::real: writeReal(e.input, e.realValue); break;
            case Kind::rgba: writeRgba(e.input, e.rgbaValue); break;
            case Kind::node: writeNode(e.input, e.nodeValue); break;
            case Kind::source: writeValueOf(e.input, e.source); break;
            case Kind::text:
                if (e.input.type() != AttrType::String || e.input.asString(false, nullptr) != e.textValue)
                    e.input = e.textValue;
                break;
            case Kind::flag:
                if (e.input.type() != AttrType::Bool || e.input.asBool(false, nullptr) != e.flagValue)
                    e.input = e.flagValue;
                break;
            }
            if (e.linked)
                follow(e.input, e.link);
        }
        m_entries.clear();
    }

private:
    enum class Kind { none, real, rgba, node, text, flag, source };
    struct Entry {
        sdk::Input input;
        Kind kind = Kind::none;
        double realValue = 0;
        Rgba rgbaValue;
        sdk::Node nodeValue;
        String textValue;
        bool flagValue = false;
        sdk::Input source;
        bool linked = false;
        sdk::Output link;
    };

    Entry* at(const sdk::Input& in)
    {
        if (!in)
            return nullptr;
        for (Entry& e : m_entries)
            if (e.input == in)
                return &e;
        m_entries.push_back(Entry());
        m_entries.back().input = in;
        return &m_entries.back();
    }

    std::vector<Entry> m_entries;
};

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

// The output that drives an input, or an empty handle.
inline sdk::Output driverOf(const sdk::Input& in) { return in ? in.output() : sdk::Output(); }

} // namespace ox::nodes
