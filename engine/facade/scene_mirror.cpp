// The mirror of a scene: counterparts by name and path, copies of values,
// structure and connections, and the test whether a copy would change
// anything.

#include "engine/facade/scene_mirror.h"

#include <cmath>
#include <cstring>

#include <ox/data_type.h>
#include <ox/log.h>

#include "engine/runtime/thread_services.h"
#include "engine/scene/ground_plane.h"

namespace ox::tovra_sdk::ipr {

namespace {

// The setters store a vector or matrix only when a component moves by at
// least this much; a smaller difference is no change to copy.
constexpr double kComponentTolerance = 1e-12;

bool componentsClose(const double* a, const double* b, int n)
{
    for (int i = 0; i < n; ++i)
        if (!(std::fabs(a[i] - b[i]) < kComponentTolerance))
            return false;
    return true;
}

// Two inputs read through one typed getter (stored values, not evaluated),
// compared component by component.
template <class V>
bool sameComponents(const Input& s, const Input& t, V (Input::*get)(bool, EvalCtx*) const)
{
    const V a = (s.*get)(false, nullptr);
    const V b = (t.*get)(false, nullptr);
    return componentsClose(a.data(), b.data(), V::size);
}

// The plain stored value of two inputs of one type; containers, nodes and
// buffers are compared by the caller.
bool samePlainValue(const Input& s, const Input& t)
{
    switch (s.type()) {
    case AttrType::Null:
        return true;
    case AttrType::Bool:
        return s.asBool(false) == t.asBool(false);
    case AttrType::Int:
        return s.asInt(false) == t.asInt(false);
    case AttrType::UInt:
        return s.asUInt(false) == t.asUInt(false);
    case AttrType::Real: {
        const double a = s.asReal(false), b = t.asReal(false);
        return a == b || (std::isnan(a) && std::isnan(b));
    }
    case AttrType::Vec2: return sameComponents(s, t, &Input::asVec2);
    case AttrType::Vec3: return sameComponents(s, t, &Input::asVec3);
    case AttrType::Vec4: return sameComponents(s, t, &Input::asVec4);
    case AttrType::Pos2: return sameComponents(s, t, &Input::asPos2);
    case AttrType::Pos3: return sameComponents(s, t, &Input::asPos3);
    case AttrType::Quat: return sameComponents(s, t, &Input::asQuat);
    case AttrType::Rgba: return sameComponents(s, t, &Input::asRgba);
    case AttrType::Mat3: return sameComponents(s, t, &Input::asMat3);
    case AttrType::Mat4: return sameComponents(s, t, &Input::asMat4);
    case AttrType::String:
        return s.asString(false) == t.asString(false);
    default:
        return false;
    }
}

bool sameBuffer(const Input& s, const Input& t)
{
    const BufRef a = s.asBuffer(false);
    const BufRef b = t.asBuffer(false);
    if (a.type != b.type || a.count != b.count)
        return false;
    if (a.count == 0)
        return true;
    if (!a.ptr || !b.ptr)
        return a.ptr == b.ptr;
    const u64 bytes = a.count * a.typeSize();
    return std::memcmp(a.element(0), b.element(0), bytes) == 0;
}

// The counterpart of a node value: the same name and type.
bool sameNodeValue(const Node& s, const Node& t)
{
    if (!s)
        return !t;
    return t && t.name() == s.name() && t.type() == s.type();
}

// The tangents of every step of a mirrored mesh belong to its polygons.
void clearStepTangents(Node mesh)
{
    Input steps = mesh.input(String("steps"));
    // The count is read again for every element: assigning may not add any,
    // but nothing here should rely on that.
    for (u64 i = 0; i < steps.inputCount(); ++i) {
        Input step = steps.input(i);
        if (step.hasInput(String("tangents")))
            step.input(String("tangents")) = BufRef();
    }
}

bool isMesh(const Node& n) { return n && n.type() == "mesh"; }

} // namespace

// ---- counterparts -----------------------------------------------------------

namespace {

// The counterpart of `source`: found, else restored, else (with `create`)
// made. A restored or made node takes the source's inputs, copied as the
// mirror copies them or exactly.
Node counterpart(Scene mirror, const Node& source, bool create, bool exact)
{
    if (!source || !mirror)
        return Node();
    const String name = source.name();
    const String type = source.type();
    // A node of the name but of another type is left alone: nothing of the
    // source fits it, and a scene never gives a used name to a second node.
    Node found = mirror.findNode(name);
    if (found)
        return found.type() == type ? found : Node();

    Node restored = mirror.restoreNode(name);
    if (restored && restored.type() != type) {
        mirror.removeNode(restored);
        return Node();
    }
    if (restored) {
        // The source may be a new node under an old name: it gives the
        // values, not whatever the removed node held.
        if (exact)
            syncNodeInputs(source, restored);
        else
            copyNodeInputs(mirror, source, restored, create);
        return restored;
    }
    if (!create)
        return Node();

    Node made = mirror.createNode(type, name, String());
    if (!made)
        return made;
    if (made.name() == name) {
        if (exact)
            syncNodeInputs(source, made);
        else
            copyNodeInputs(mirror, source, made, create);
    } else if (tovra::isDev()) {
        tovra::logDevWarning("Failed to find required '%s' node '%s' in core scene.", type.buf(), name.buf());
    }
    return made;
}

} // namespace

Node mirrorNode(Scene mirror, const Node& source, bool create)
{
    return counterpart(mirror, source, create, false);
}

Node stageNode(Scene mirror, const Node& source)
{
    return counterpart(mirror, source, true, true);
}

Input mirrorInputAt(Scene mirror, const Node& sourceNode, const String& path, bool create)
{
    Node n = mirrorNode(mirror, sourceNode, create);
    if (!n)
        return Input();
    return n.parseInputPath(path);
}

Input mirrorInput(Scene mirror, const Input& source, bool create)
{
    if (!source)
        return Input();
    return mirrorInputAt(mirror, source.node(), source.path(), create);
}

Output mirrorOutput(Scene mirror, const Output& source, bool create)
{
    if (!source)
        return Output();
    Node n = mirrorNode(mirror, source.node(), create);
    if (!n)
        return Output();
    return n.findOutput(source.path());
}

// ---- copies -----------------------------------------------------------------

void copyNodeInputs(Scene mirror, const Node& source, Node target, bool create)
{
    for (u64 i = 0; i < source.inputCount(); ++i) {
        const Input in = source.input(i);
        if (i < target.inputCount()) {
            copyInputTo(in, target.input(i), create);
        } else if (create) {
            target.createInput(in.name(), in.type());
            if (i < target.inputCount())
                copyInputTo(in, target.input(i), create);
        }
    }
    (void)mirror;
}

void copyInputTo(const Input& source, Input target, bool create)
{
    if (!source || !target || source.type() != target.type())
        return;
    Scene mirror = target.node().scene();
    switch (source.type()) {
    case AttrType::Node: {
        const Node value = source.asNode(false);
        target.set(value ? mirrorNode(mirror, value, create) : Node());
        break;
    }
    case AttrType::Buffer:
        if (isMesh(target.node()) && source.name() == "polygons")
            clearStepTangents(target.node());
        target.set(source);
        break;
    case AttrType::Array:
        for (u64 i = 0; i < source.inputCount(); ++i) {
            while (target.inputCount() <= i)
                if (!target.appendElement())
                    return;
            copyInputTo(source.input(i), target.input(i), create);
        }
        break;
    case AttrType::Object:
        for (u64 i = 0; i < source.inputCount(); ++i) {
            const Input member = source.input(i);
            const String name = member.name();
            if (!target.hasInput(name, member.type())) {
                if (!create)
                    continue;
                target.createInput(name, member.type());
            }
            // Members correspond by name: an object whose members were made
            // in another order still pairs each with its own.
            const Input& found = target;
            copyInputTo(member, found.input(name), create);
        }
        break;
    default:
        target.set(source);
        break;
    }
    if (source.connected()) {
        const Output o = mirrorOutput(mirror, source.output(), create);
        if (o)
            target |= o;
    }
}

namespace {

// Connects target to o; with no o, target ends unconnected.
void connectOrDisconnect(Input& target, const Output& o)
{
    if (o)
        target |= o;
    else if (target.connected())
        target.disconnect();
}

// The output of the same path on the staged counterpart of its node.
Output stageOutput(Scene mirror, const Output& source)
{
    const Node n = stageNode(mirror, source.node());
    return n ? n.findOutput(source.path()) : Output();
}

} // namespace

void copyConnection(const Input& source, Input target, bool create)
{
    if (!target)
        return;
    connectOrDisconnect(target,
                        source.connected() ? mirrorOutput(target.node().scene(), source.output(), create) : Output());
}

void syncInputTo(const Input& source, Input target)
{
    if (!source || !target || source.type() != target.type())
        return;
    switch (source.type()) {
    case AttrType::Node: {
        const Node value = source.asNode(false);
        const Node made = value ? stageNode(target.node().scene(), value) : Node();
        if (made != target.asNode(false))
            target.set(made);
        break;
    }
    case AttrType::Buffer:
        if (!sameBuffer(source, target))
            target.set(source);
        break;
    case AttrType::Array: {
        const u64 n = source.inputCount();
        while (target.inputCount() < n)
            if (!target.appendElement())
                return;
        while (target.inputCount() > n)
            if (!target.removeLastInput())
                break;
        for (u64 i = 0; i < n && i < target.inputCount(); ++i)
            syncInputTo(source.input(i), target.input(i));
        break;
    }
    case AttrType::Object: {
        const Input& found = target;
        for (u64 i = found.inputCount(); i-- > 0;) {
            const Input member = found.input(i);
            if (!source.hasInput(member.name(), member.type()))
                target.removeInput(i);
        }
        for (u64 i = 0; i < source.inputCount(); ++i) {
            const Input member = source.input(i);
            if (!found.hasInput(member.name(), member.type()))
                target.createInput(member.name(), member.type());
            syncInputTo(member, found.input(member.name()));
        }
        break;
    }
    default:
        target.set(source);
        break;
    }
    connectOrDisconnect(target, source.connected() ? stageOutput(target.node().scene(), source.output()) : Output());
}

void syncNodeInputs(const Node& source, Node target)
{
    if (!source || !target)
        return;
    const Node& found = target;
    for (u64 i = found.inputCount(); i-- > 0;) {
        const Input in = found.input(i);
        if (!source.hasInput(in.name(), in.type()))
            target.removeInput(i);
    }
    for (u64 i = 0; i < source.inputCount(); ++i) {
        const Input in = source.input(i);
        // Counterparts share their name already; writing it would rename.
        if (in.name() == "name")
            continue;
        if (!found.hasInput(in.name(), in.type()))
            target.createInput(in.name(), in.type());
        syncInputTo(in, found.input(in.name()));
    }
}

// ---- comparisons ------------------------------------------------------------------

bool sameConnection(const Input& source, const Input& target)
{
    if (!source.connected())
        return !target.connected();
    if (!target.connected())
        return false;
    const Output so = source.output();
    const Output to = target.output();
    return sameNodeValue(so.node(), to.node()) && so.path() == to.path();
}

bool sameAsCopy(const Input& source, const Input& target)
{
    if (!source || !target || source.type() != target.type())
        return true;
    bool same = true;
    switch (source.type()) {
    case AttrType::Node:
        same = sameNodeValue(source.asNode(false), target.asNode(false));
        break;
    case AttrType::Buffer:
        same = sameBuffer(source, target);
        break;
    case AttrType::Array:
        if (target.inputCount() < source.inputCount())
            return false;
        for (u64 i = 0; i < source.inputCount() && same; ++i)
            same = sameAsCopy(source.input(i), target.input(i));
        break;
    case AttrType::Object: {
        const Input& found = target;
        for (u64 i = 0; i < source.inputCount() && same; ++i) {
            const Input member = source.input(i);
            if (!found.hasInput(member.name(), member.type()))
                return false;
            same = sameAsCopy(member, found.input(member.name()));
        }
        break;
    }
    default:
        same = samePlainValue(source, target);
        break;
    }
    if (!same)
        return false;
    return !source.connected() || sameConnection(source, target);
}

} // namespace ox::tovra_sdk::ipr
