// The planned writes of the composite smart materials; see planned_graph.h.

#include "materials/planned_graph.h"

#include <cmath>

namespace ox::nodes::planned {

namespace {

bool sameMatrix(const Mat4& a, const Mat4& b)
{
    // Elements are compared exactly, with no tolerance. A NaN equals nothing, itself included, so
    // a matrix holding one counts as different each time and is assigned again.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!(a[i][j] == b[i][j]))
                return false;
    return true;
}

// Assigns only when the stored string differs, so applying an unchanged plan again leaves the
// input alone. The type is tested first: an input of another type is assigned without being read
// as a string.
void writeText(sdk::Input input, const String& value)
{
    if (!input)
        return;
    if (input.type() == AttrType::String && input.asString(false, nullptr) == value)
        return;
    input = value;
}

void writeFlag(sdk::Input input, bool value)
{
    if (!input)
        return;
    if (input.type() == AttrType::Bool && input.asBool(false, nullptr) == value)
        return;
    input = value;
}

void writeMatrix(sdk::Input input, const Mat4& value)
{
    if (!input)
        return;
    if (input.type() == AttrType::Mat4 && sameMatrix(input.asMat4(false, nullptr), value))
        return;
    input = value;
}

} // namespace

// Keeps one entry per input, in the order the inputs are first mentioned. An empty handle gives
// null, which the setters skip, so a plan may name inputs a node lacks.
Plan::Entry* Plan::at(const sdk::Input& in)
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

// The last value planned for an input wins, whatever its kind, and a planned connection stays.
// With specularity 0.5 the PBR layer first plans a weight of 62.5, then 100 when it has a
// roughness map; only 100 is written.
void Plan::real(const sdk::Input& in, double v)
{
    if (Entry* e = at(in)) {
        e->kind = Kind::real;
        e->realValue = v;
    }
}

void Plan::rgba(const sdk::Input& in, const Rgba& v)
{
    if (Entry* e = at(in)) {
        e->kind = Kind::rgba;
        e->rgbaValue = v;
    }
}

void Plan::node(const sdk::Input& in, const sdk::Node& v)
{
    if (Entry* e = at(in)) {
        e->kind = Kind::node;
        e->nodeValue = v;
    }
}

void Plan::text(const sdk::Input& in, const String& v)
{
    if (Entry* e = at(in)) {
        e->kind = Kind::text;
        e->textValue = v;
    }
}

void Plan::flag(const sdk::Input& in, bool v)
{
    if (Entry* e = at(in)) {
        e->kind = Kind::flag;
        e->flagValue = v;
    }
}

void Plan::matrix(const sdk::Input& in, const Mat4& v)
{
    if (Entry* e = at(in)) {
        e->kind = Kind::matrix;
        e->matrixValue = v;
    }
}

// Stores the handle, not its value: the source is read in apply().
void Plan::valueOf(const sdk::Input& in, const sdk::Input& source)
{
    if (!source)
        return;
    if (Entry* e = at(in)) {
        e->kind = Kind::source;
        e->source = source;
    }
}

void Plan::link(const sdk::Input& in, const sdk::Output& output)
{
    if (Entry* e = at(in)) {
        // Set for an empty output too, so apply() can tell a connection planned as empty from one
        // never planned, which it leaves untouched.
        e->linked = true;
        e->link = output;
    }
}

void Plan::mirror(const sdk::Input& in, const sdk::Input& source)
{
    if (!source)
        return;
    valueOf(in, source);
    link(in, source.output());
}

// Pairs top-level inputs by name and type. Copied entries can be replaced by later calls, so a
// caller's own settings for the target must come after the copy, as the PBR blend's opacity does.
void Plan::copy(const sdk::Node& from, const sdk::Node& to)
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

void Plan::apply()
{
    // Each input gets its value before its connection.
    for (Entry& e : m_entries) {
        switch (e.kind) {
        // Only a connection was planned; the stored value stays.
        case Kind::none: break;
        case Kind::real: writeReal(e.input, e.realValue); break;
        case Kind::rgba: writeRgba(e.input, e.rgbaValue); break;
        case Kind::node: writeNode(e.input, e.nodeValue); break;
        case Kind::text: writeText(e.input, e.textValue); break;
        case Kind::flag: writeFlag(e.input, e.flagValue); break;
        case Kind::matrix: writeMatrix(e.input, e.matrixValue); break;
        case Kind::source: writeValueOf(e.input, e.source); break;
        }
        if (e.linked)
            follow(e.input, e.link);
    }
    // Emptied so that a second apply() repeats nothing.
    m_entries.clear();
}

sdk::Input member(const sdk::Node& node, const char* group, const char* name)
{
    const sdk::Input g = inputOf(node, group);
    if (!g)
        return sdk::Input();
    const String n(name);
    if (!g.hasInput(n))
        return sdk::Input();
    const sdk::Input& cg = g;
    return cg.input(n);
}

sdk::Output driver(const sdk::Input& in) { return in ? in.output() : sdk::Output(); }

// Changes the array at once, outside any plan, and only at its end: going from five elements to
// three keeps the first three. A failed step returns, since the count might otherwise never reach
// the target.
void resizeElements(sdk::Input array, u64 count)
{
    if (!array)
        return;
    while (array.inputCount() < count)
        if (!array.appendElement())
            return;
    while (array.inputCount() > count)
        if (!array.removeLastInput())
            return;
}

sdk::Input element(const sdk::Input& array, u64 i)
{
    if (!array || i >= array.inputCount())
        return sdk::Input();
    return array.input(i);
}

// Answers only for outNode, with the name kept in the record; another output gives false.
bool smartEval(EvalCtx* ctx, void* out)
{
    const SmartRecord* record = evalRecord<SmartRecord>(ctx);
    if (!record || !record->outNode.is(ctx))
        return false;
    return writeOut(out, record->outNodeName);
}

} // namespace ox::nodes::planned
