// Change classification: the replay of one queued change into the mirror
// and the rules that raise the update flags.

#include "engine/facade/change_classifier.h"

#include <ox/string_vector.h>

#include "engine/facade/scene_mirror.h"

namespace ox::tovra_sdk::ipr {

namespace {

// An input of a node or object, found but never created (a missing one is an
// empty handle, without the error a plain look-up logs).
Input find(const Node& n, const char* name)
{
    const String key(name);
    return n && n.hasInput(key) ? n.input(key) : Input();
}

Input member(const Input& in, const char* name)
{
    const String key(name);
    return in && in.hasInput(key) ? in.input(key) : Input();
}

Node nodeAt(const Node& n, const char* name) { return find(n, name).asNode(false); }

bool isAny(const String& s, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (s == n)
            return true;
    return false;
}

// The counterpart already in the mirror: the node of the name and type,
// nothing restored or made.
Node existing(const Scene& S, const Node& source)
{
    if (!source)
        return Node();
    const Node found = S.findNode(source.name());
    return found && found.type() == source.type() ? found : Node();
}

Input existingInput(const Scene& S, const Node& source, const String& path)
{
    Node n = existing(S, source);
    return n ? n.parseInputPath(path) : Input();
}

const StringVector& materialTypes()
{
    static const StringVector types{String("material"),  String("layer"),           String("texture"),
                                    String("texform"),   String("rgbXform"),        String("path"),
                                    String("thinFilm"),  String("scattering"),      String("emitterProjector"),
                                    String("light"),     String("bevel")};
    return types;
}

const StringVector& geometryTypes()
{
    static const StringVector types{String("geometry"), String("modifier"), String("renderFlags"),
                                    String("displacementMap")};
    return types;
}

// Every input of the source equal in the counterpart: a node added again
// that the mirror already holds as it is.
bool sameNode(const Node& source, const Node& target)
{
    for (u64 i = 0; i < source.inputCount(); ++i) {
        const Input in = source.input(i);
        const Input t = find(target, in.name().buf());
        if (!t || !sameAsCopy(in, t))
            return false;
    }
    return true;
}

} // namespace

// ---- flags ------------------------------------------------------------------------

void raiseUpdateFlags(Scene S, const NodeVector& cameraDeps, const Path& cameraPath, const Node& n, const Input& in,
                      tovra::UpdateFlags& f)
{
    const Node camera = S.camera();
    const Node settings = S.settings(false);
    const Node sensor = nodeAt(camera, "sensor");
    const Node lens = nodeAt(camera, "lens");
    const Node region = nodeAt(camera, "region");
    // Empty for a node change: it then matches a camera part, an environment
    // or a solar node the scene lacks.
    const Node inNode = in.node();
    const String inName = in ? in.name() : String();
    const Node world = S.world(false);

    // 1. Only the camera's own transform moved: the fast path, nothing else.
    if (!f.cameraXform && camera) {
        if (n.isTypeOf(String("xform")) && inName == "xform" && camera.indexIn(n) >= 0) {
            f.cameraXform = 1;
            return;
        }
    }
    // 2. The camera, its parts or its path.
    if (!f.camera) {
        const bool part = n == camera || n == sensor || n == lens || n == region || inNode == camera ||
                          inNode == sensor || inNode == lens || inNode == region;
        if ((inNode && cameraDeps.contains(inNode)) || part || cameraPath.contains(n) ||
            (in && settings && in == find(settings, "camera")) || (n == settings && inName == "iprScale") ||
            n.isTypeOf(String("lensFilter")))
            f.camera = 1;
    }
    // 3. Materials.
    if (!f.materials) {
        if (n == world || inName == "defaultMaterial" || inName == "overrideMaterial" || n.isTypeOf(materialTypes()))
            f.materials = 1;
    }
    // 4. The environment.
    if (!f.environment) {
        const Node environment = S.environment();
        if (n == environment || inNode == environment || n == world ||
            (in && settings && in == find(settings, "environment")))
            f.environment = 1;
    }
    // 5. The ground plane.
    if (!f.groundPlane) {
        if (n == S.groundPlane() || inName == "groundPlane")
            f.groundPlane = 1;
    }
    // 6. Material assignments.
    if (!f.assignments) {
        if (isAny(inName, {"material", "defaultMaterial", "overrideMaterial"}) ||
            (n.isTypeOf(String("quickMaterial")) && isAny(inName, {"type", "archGlassFilmWeight"})))
            f.assignments = 1;
    }
    // 7. Geometry: a transform above anything but a lone camera, the sun's
    // context, geometry itself, the subdivision limits.
    if (!f.geometry) {
        if (n.isTypeOf(String("xform"))) {
            const NodeVector c = n.children(0);
            const bool loneCamera = c.size() == 1 && c[0].isTypeOf(String("camera"));
            if (!loneCamera && !c.empty()) {
                f.geometry = 1;
                if (!f.sun) {
                    const Node sun = S.sun();
                    f.sun = sun && c.contains(sun) ? 1 : 0;
                }
            }
        } else if (n.isTypeOf(String("solarContext"))) {
            f.sun = 1;
        } else if (n.isTypeOf(geometryTypes())) {
            f.geometry = 1;
        } else if (n.isTypeOf(String("settings")) && isAny(inName, {"maxSubdivLevel", "displacement"})) {
            f.geometry = 1;
        }
    }
    // 8. Lights.
    if (!f.lights && n.isTypeOf(String("light")))
        f.lights = 1;
    // 9. The sun: the settings' sun, the solar context or what places it.
    if (!f.sun) {
        if (n.isTypeOf(String("settings")) && inName == "sun") {
            f.sun = 1;
        } else if (const Node sc = S.solarContext()) {
            if (inNode == sc || inNode == nodeAt(sc, "direction") || inNode == nodeAt(sc, "dateTime") ||
                inNode == nodeAt(sc, "location"))
                f.sun = 1;
        }
    }
}

// ---- the classifier ----------------------------------------------------------------

ChangeClassifier::ChangeClassifier(Scene mirror) : S(mirror)
{
    cameraPath = S.cameraPath();
    const Node camera = S.camera();
    if (camera)
        cameraDeps = camera.dependencies(false, false);
}

void ChangeClassifier::raise(const Node& n, const Input& in)
{
    raiseUpdateFlags(S, cameraDeps, cameraPath, n, in, flags);
}

void ChangeClassifier::markDirty(Node mesh)
{
    if (!mesh)
        return;
    mesh.setDirty(true);
    flags.geometry = 1;
}

const std::vector<Node>& ChangeClassifier::modifiedMeshes()
{
    if (!modifiedMeshesRead_) {
        modifiedMeshesRead_ = true;
        for (const Node& m : S.nodes(String("mesh"), false)) {
            const Input displacement = find(m, "displacement");
            if ((displacement && displacement.connected()) || nodeAt(m, "grass"))
                modifiedMeshes_.push_back(m);
        }
    }
    return modifiedMeshes_;
}

bool ChangeClassifier::isNoOp(const ChangeRecord& r) const
{
    switch (r.kind) {
    case ChangeKind::NodeAdded: {
        const Node n = existing(S, r.node);
        return n && sameNode(r.node, n);
    }
    case ChangeKind::NodeRemoved:
        return !existing(S, r.node);
    case ChangeKind::InputAdded: {
        if (r.parent != ParentKind::node)
            return true;
        const Node n = existing(S, r.node);
        if (!n)
            return true;
        const Input t = existingInput(S, r.node, r.path);
        return t && sameAsCopy(r.input, t);
    }
    case ChangeKind::InputRemoved: {
        if (r.parent == ParentKind::node)
            return true;
        const Input p = existingInput(S, r.node, r.parentPath);
        return !p || !p.hasInput(r.name);
    }
    case ChangeKind::InputChanged: {
        const Input t = existingInput(S, r.node, r.path);
        if (!t)
            return false;
        if (r.parent == ParentKind::array) {
            const Input p = existingInput(S, r.node, r.parentPath);
            if (p && p.inputCount() < r.parentCount)
                return false;
        }
        return t.type() != r.input.type() || sameAsCopy(r.input, t);
    }
    case ChangeKind::InputConnected: {
        const Input t = existingInput(S, r.node, r.path);
        return t && sameConnection(r.input, t);
    }
    }
    return true;
}

void ChangeClassifier::classify(const ChangeRecord& r)
{
    switch (r.kind) {
    case ChangeKind::NodeAdded: {
        const Node before = existing(S, r.node);
        if (before && sameNode(r.node, before)) {
            ++skipped;
            return;
        }
        Node n = mirrorNode(S, r.node, true);
        if (!n) {
            ++skipped;
            return;
        }
        // A node the mirror held already is judged with the values it gets.
        if (before)
            copyNodeInputs(S, r.node, n, true);
        ++replayed;
        raise(n, Input());
        return;
    }
    case ChangeKind::NodeRemoved: {
        Node n = existing(S, r.node);
        if (!n) {
            ++skipped;
            return;
        }
        S.removeNode(n);
        ++replayed;
        // What referred to any other node was cut with changes of its own,
        // each judged; an environment is judged as itself.
        if (r.node.isTypeOf(String("environment")))
            raise(n, Input());
        return;
    }
    case ChangeKind::InputAdded: {
        // Elements and members are carried by the change of their container.
        if (r.parent != ParentKind::node) {
            ++skipped;
            return;
        }
        Node n = mirrorNode(S, r.node, false);
        if (!n) {
            ++skipped;
            return;
        }
        Input t = n.parseInputPath(r.path);
        if (t && sameAsCopy(r.input, t)) {
            ++skipped;
            return;
        }
        if (!t)
            t = n.createInput(r.name, r.input.type());
        copyInputTo(r.input, t, true);
        ++replayed;
        return;
    }
    case ChangeKind::InputRemoved: {
        // A node's own input stays: the mirror keeps what it has.
        if (r.parent == ParentKind::node) {
            ++skipped;
            return;
        }
        Input p = mirrorInputAt(S, r.node, r.parentPath, false);
        if (!p || !p.hasInput(r.name)) {
            ++skipped;
            return;
        }
        // The container is judged as it was: an element leaving a
        // transform's children changes the geometry.
        raise(p.node(), p);
        if (p.node().isTypeOf(String("xform")) && p.name() == "children")
            flags.geometry = 1;
        p.removeInput(r.name);
        if (r.node.isTypeOf(StringVector{String("material"), String("texture")}))
            flags.materials = 1;
        ++replayed;
        return;
    }
    case ChangeKind::InputChanged:
        inputChanged(r);
        return;
    case ChangeKind::InputConnected: {
        // A node new to the mirror comes with its connections, and is judged.
        const bool existed = static_cast<bool>(existing(S, r.node));
        Input t = mirrorInputAt(S, r.node, r.path, true);
        if (!t || (existed && sameConnection(r.input, t))) {
            ++skipped;
            return;
        }
        const Output o = r.input.connected() ? mirrorOutput(S, r.input.output(), true) : Output();
        if (o)
            t |= o;
        else
            t.disconnect();
        ++replayed;
        raise(t.node(), t);
        return;
    }
    }
    ++skipped;
}

void ChangeClassifier::inputChanged(const ChangeRecord& r)
{
    // A node new to the mirror is made with all its inputs: then nothing is
    // left to copy, but it is judged all the same.
    const bool existed = static_cast<bool>(existing(S, r.node));
    if (r.parent == ParentKind::array) {
        Input p = mirrorInputAt(S, r.node, r.parentPath, true);
        while (p && p.inputCount() < r.parentCount)
            if (!p.appendElement())
                break;
    }
    Input t = mirrorInputAt(S, r.node, r.path, true);
    if (!t && r.parent == ParentKind::object) {
        // A member the object gained reaches the mirror with its first value.
        Input p = mirrorInputAt(S, r.node, r.parentPath, true);
        if (p && !p.hasInput(r.name, r.input.type()))
            p.createInput(r.name, r.input.type());
        t = member(p, r.name.buf());
    }
    if (!t || t.type() != r.input.type()) {
        ++skipped;
        return;
    }
    if (existed && sameAsCopy(r.input, t)) {
        ++skipped;
        return;
    }
    ++replayed;
    raise(t.node(), t);

    if (r.input.isNode()) {
        const Node value = r.input.asNode(false);
        const Node m = value ? mirrorNode(S, value, true) : Node();
        t.setNode(m);
        if (m)
            raise(m, t);
        return;
    }
    // The rules read the old value still in the mirror.
    applyValueRules(r, t);
    copyInputTo(r.input, t, true);
}

void ChangeClassifier::applyValueRules(const ChangeRecord& r, Input t)
{
    const Node T = t.node();
    const String& name = r.name;
    if (T.isTypeOf(String("mesh"))) {
        // copyInputTo clears the tangents of the steps for new polygons.
        return;
    }
    if (T.isTypeOf(String("settings"))) {
        if (isAny(name, {"maxSubdivLevel", "iprSubdivLevel", "subdivLevel", "displacement"}))
            for (const Node& m : S.nodes(String("mesh"), false))
                markDirty(m);
        return;
    }
    if (T.isTypeOf(String("xform"))) {
        if (name == "subdivision")
            for (const Path& p : T.paths(String("mesh"), false))
                markDirty(p.leaf());
        return;
    }
    if (T.isTypeOf(String("subdivision"))) {
        for (const Node& m : S.nodes(String("mesh"), false))
            if (member(find(m, "subdivision"), "override").asNode(false) == T)
                markDirty(m);
        for (const Node& x : S.nodes(String("xform"), false))
            if (nodeAt(x, "subdivision") == T)
                for (const Path& p : x.paths(String("mesh"), false))
                    markDirty(p.leaf());
        return;
    }
    if (T.isTypeOf(String("displacementMap"))) {
        for (const Node& m : S.nodes(String("mesh"), false)) {
            const Input d = find(m, "displacement");
            if (d && d.connected() && d.output().node() == T)
                markDirty(m);
        }
        return;
    }
    if (T.isTypeOf(String("grass"))) {
        for (const Node& m : S.nodes(String("mesh"), false))
            if (nodeAt(m, "grass") == T)
                markDirty(m);
        return;
    }
    if (T.isTypeOf(String("bevel"))) {
        flags.materials = 1;
        return;
    }
    if (t.name() == "type" && T.isTypeOf(String("quickMaterial"))) {
        flags.materials = 1;
        if (r.input.asString(false) == "emitter" || t.asString(false) == "emitter")
            flags.geometry = 1;
        return;
    }
    // Anything a displaced or grassed mesh depends on changes its shape.
    for (const Node& m : modifiedMeshes())
        if (m.dependencies(false, false).contains(T))
            markDirty(m);
}

} // namespace ox::tovra_sdk::ipr
