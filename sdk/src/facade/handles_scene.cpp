// The scene handle: forwards to the scene's interface; an empty handle answers
// with the fixed empty results. Also the render resolution and region of a
// camera, and the undo and event scopes.

#include <tovra_sdk/film_fit.h>
#include <tovra_sdk/handles.h>

#include <ox/log.h>
#include <ox/os.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "attributes/input.h"
#include "camera/resolution_limits.h"
#include "graph/node.h"
#include "graph/path.h"
#include "graph/scene.h"

namespace ox::tovra_sdk {

namespace {

// One forwarding body: the slot's result, or the empty result for an empty
// handle.
#define OX_SCENE_FORWARD(fallback, call) return m_impl ? m_impl->call : fallback

// Scope records: the closing action runs when the last scope copy lets go.
class UndoScopeRecord final : public RefCounted {
public:
    // The texts are only stored here, because popUndoGroup takes them when the group closes. They
    // keep the order of that call, redo text first and undo text second.
    UndoScopeRecord(const String& first, const String& second, const Scene& scene)
        : m_first(first), m_second(second), m_scene(scene)
    {
        // The push goes through the stored handle, so for an empty scene both this call and the
        // later pop do nothing.
        m_scene.pushUndoGroup();
    }
    ~UndoScopeRecord() override { m_scene.popUndoGroup(m_first, m_second); }

private:
    String m_first;
    String m_second;
    // A handle of its own, so the closing call in the destructor does not depend on the caller's
    // handle still existing.
    Scene m_scene;
};

// Pairs one pushEventGroup with one popEventGroup. Copies of the scope share this record, so
// copying a scope opens no further group.
class EventScopeRecord final : public RefCounted {
public:
    explicit EventScopeRecord(const Scene& scene) : m_scene(scene) { m_scene.pushEventGroup(); }
    ~EventScopeRecord() override { m_scene.popEventGroup(); }

private:
    Scene m_scene;
};

// Here the opening action switches events off and the closing one switches them on, the reverse of
// the usual enable and disable order.
class DisableEventsRecord final : public RefCounted {
public:
    explicit DisableEventsRecord(const Scene& scene) : m_scene(scene) { m_scene.disableEvents(); }
    ~DisableEventsRecord() override { m_scene.enableEvents(); }

private:
    Scene m_scene;
};

// Reads never create inputs here: a render-size query must not change the
// scene (no ad hoc inputs, no undo steps, no log lines). A missing input gives
// the same value as an unreadable one.
interfaces::IInput* lookInput(interfaces::INode* node, const char* name)
{
    // A null node is accepted, so callers can pass nodeOf() of an empty handle and test only the
    // returned input.
    return node ? static_cast<interfaces::IInput*>(node->findInput(String(name))) : nullptr;
}

// Gives (0, 0) for a null node, a missing input or a failed read. Callers that must tell these
// from a stored zero have to look up the input themselves, as resolutionWarning does.
math::VecT<2, double> readVec2(interfaces::INode* node, const char* name)
{
    math::VecT<2, double> v{};
    interfaces::IInput* input = lookInput(node, name);
    // The value is reset after a failed read, so nothing the call may have written to v before
    // failing gets out.
    if (!input || !input->asVec2(&v, true, nullptr))
        v = math::VecT<2, double>{};
    return v;
}

// The nearest whole number (halves away from zero), saturated to the i32
// range, NaN as 0: values come from scene files, and a plain conversion of
// NaN, an infinity or a value beyond the range is undefined.
i32 roundHalfAway(double v)
{
    // NaN must be caught first: both range tests below are false for it, and it would reach the
    // cast.
    if (std::isnan(v))
        return 0;
    // Rounding comes before the range tests, so they judge the very value that is cast. 2.5
    // becomes 3 and -2.5 becomes -3.
    const double r = std::round(v);
    // Both i32 limits are exact as doubles, so these comparisons have no rounding gap at the ends
    // of the range.
    if (r >= 2147483647.0)
        return std::numeric_limits<i32>::max();
    if (r <= -2147483648.0)
        return std::numeric_limits<i32>::min();
    return static_cast<i32>(r);
}

// What the node library declares for a camera's resolution; used when the
// input carries no limits of its own.
constexpr double kResolutionMin = 32;
constexpr double kResolutionMax = 100000;

// The declared range of the camera's resolution, each side in [1, 2^31 - 1].
void resolutionLimits(interfaces::IInput* input, math::VecT<2, double>& lo, math::VecT<2, double>& hi)
{
    // The defaults go in first, so an input that declares only one of the two limits still gets
    // the other.
    lo = math::VecT<2, double>{kResolutionMin, kResolutionMin};
    hi = math::VecT<2, double>{kResolutionMax, kResolutionMax};
    // One scratch value serves both queries; it is copied out only when the query reports success,
    // so a failed one leaves the default in place.
    math::VecT<2, double> v{};
    if (input && input->minVec2(&v))
        lo = v;
    if (input && input->maxVec2(&v))
        hi = v;
    // Each side is handled on its own, and lo is settled before hi because it serves as the floor
    // for hi. A declared range of 500 to 100 therefore becomes 500 to 500, and a declared minimum
    // of 0 becomes 1.
    for (int i = 0; i < 2; ++i) {
        lo[i] = std::isnan(lo[i]) ? kResolutionMin : std::clamp(lo[i], 1.0, 2147483647.0);
        hi[i] = std::isnan(hi[i]) ? kResolutionMax : std::clamp(hi[i], lo[i], 2147483647.0);
    }
}

// v kept in [lo, hi]; NaN gives lo.
double clampToLimits(double v, double lo, double hi)
{
    // std::clamp has no useful answer for NaN, hence the separate test. With limits 32 and 100000,
    // 0 gives 32 and positive infinity gives 100000.
    return std::isnan(v) ? lo : std::clamp(v, lo, hi);
}

// Borrows the raw pointer behind a handle, or null for an empty one. No reference is added, so the
// handle must outlive every use of the result.
interfaces::INode* nodeOf(const Node& node)
{
    // The cast is needed because the lookups take a non-const node, although the helpers here only
    // read from it.
    return const_cast<interfaces::INode*>(node.impl());
}

} // namespace

// Scale of an interactive render: the settings' "iprScale" percent, kept in
// [0.1, 1]; 1 for a final render.
double interactiveScale(Node camera, bool interactive)
{
    // A final render leaves before the settings are looked at, so their percentage has no effect
    // on it.
    if (!camera || !interactive)
        return 1.0;
    // Zero stands for a missing value and ends up as the smallest scale, 0.1, not as full size.
    double percent = 0;
    Scene scene = camera.scene();
    // Without a settings node the value is the missing one; the node is not
    // made just to be read.
    Node settings = scene.settings(false);
    // The settings handle may be empty here; nodeOf and lookInput then pass the null along and the
    // read below is skipped.
    interfaces::IInput* input = lookInput(nodeOf(settings), "iprScale");
    if (!input || !input->asReal(&percent, true, nullptr))
        percent = 0;
    // Percent to factor: 50 gives 0.5, 5 gives 0.05 and is raised to 0.1, 250 gives 2.5 and is cut
    // to 1.
    double scale = percent * 0.01;
    // Written as a negated comparison so that NaN, for which every ordered comparison is false,
    // also lands on 0.1.
    if (!(scale >= 0.1))
        scale = 0.1;
    if (scale > 1.0)
        scale = 1.0;
    return scale;
}

// ---- handle vectors ------------------------------------------------------------

NodeVector NodeVector::adopt(interfaces::INodeIterator* iterator)
{
    NodeVector out;
    // A null iterator counts as an empty result, and there is no reference to give back.
    if (!iterator)
        return out;
    // The extra reference holds the iterator through the walk, whatever first() and next() do with
    // temporary references to it.
    iterator->incRef();
    for (impl::Node* n = iterator->first(); n; n = iterator->next())
        out.push_back(Node(n));
    // The walk's reference and the one the iterator was handed over with.
    iterator->decRef();
    // After this second release the iterator may be gone; from here on only the collected handles
    // may be used.
    iterator->decRef();
    return out;
}

// One name for each node in the same order, duplicates included, so an index into the result is
// also an index into this vector.
StringVector NodeVector::names() const
{
    StringVector names;
    for (const Node& n : *this)
        names.push_back(n.name());
    return names;
}

// Follows the same ownership rule as NodeVector::adopt: the reference handed in is used up, and
// null gives an empty vector.
PathVector PathVector::adopt(interfaces::IPathIterator* iterator)
{
    PathVector out;
    if (!iterator)
        return out;
    iterator->incRef();
    for (impl::Path* p = iterator->first(); p; p = iterator->next())
        out.push_back(Path(p));
    iterator->decRef();
    iterator->decRef();
    return out;
}

// Asks the paths one by one and stops at the first that contains the node. An empty node is in
// none of them, which is decided before any path is asked.
bool PathVector::contains(const Node& node) const
{
    if (!node)
        return false;
    for (const Path& p : *this)
        if (p.contains(node))
            return true;
    return false;
}

// The texts keep the order and the number of the paths; equal texts are not merged.
StringVector PathVector::texts() const
{
    StringVector texts;
    for (const Path& p : *this)
        texts.push_back(p.path());
    return texts;
}

// ---- statics -------------------------------------------------------------------

Scene::Scene() : RefersTo(impl::scene_new())
{
    // The node library marks itself with this symbol; without it node types
    // have no implementations, which is worth one warning but no failure.
    if (!os::dlSym("tovraCoreNodesLinked", os::dlOpen("")))
        logWarning("Core node implementations are not linked.");
}

// Wraps a given scene instead of creating one, unlike the default constructor. A null pointer
// therefore makes an empty handle, which clone() relies on.
Scene::Scene(interfaces::IScene* scene) : RefersTo(scene) {}

i64 Scene::instanceCount()
{
    return impl::liveSceneCount();
}

// Zero asks for all logical processors, a positive request is taken as it is even above their
// number, and a negative one is counted back from their number.
u64 Scene::computeNumThreads(i64 requested)
{
    const i64 n = static_cast<i64>(os::numLogicalProcessors(-1));
    if (requested == 0)
        return static_cast<u64>(n);
    if (requested > 0)
        return static_cast<u64>(requested);
    // The sum is kept signed so that a request below zero can be detected before the conversion to
    // u64. With 8 processors, -2 gives 6 and -10 gives 1.
    const i64 sum = n + requested;
    return sum < 0 ? 1 : static_cast<u64>(sum);
}

// The pixel size a camera renders at. An empty camera gives 0 x 0, while for any other camera both
// sides are at least 32, so a zero side means that there was no camera.
math::VecT<2, unsigned int> Scene::resolution(Node camera, bool interactive)
{
    math::VecT<2, unsigned int> result{};
    if (!camera)
        return result;
    const double s = interactiveScale(camera, interactive);
    // The input is fetched apart from its value because the limits hang on the input. If it is
    // missing, the value is 0 and the default limits apply, which leads to 32 x 32 for a final
    // render.
    interfaces::IInput* input = lookInput(nodeOf(camera), "resolution");
    const math::VecT<2, double> res = readVec2(nodeOf(camera), "resolution");
    math::VecT<2, double> lo, hi;
    resolutionLimits(input, lo, hi);
    // The order is clamp, scale, round, then the floor of 32. With an upper limit of 100000 and a
    // scale of 0.5, a stored 200000 gives 50000; scaling first would give 100000. A stored 100 at
    // scale 0.1 gives 10 and is raised to 32.
    for (int i = 0; i < 2; ++i) {
        // The declared range bounds what the file asks for; an interactive
        // scale may go below it, never below 32.
        const i32 c = roundHalfAway(clampToLimits(res[i], lo[i], hi[i]) * s);
        // The floor also makes the value positive, so the cast to unsigned cannot wrap.
        result[i] = static_cast<unsigned int>(c < 32 ? 32 : c);
    }
    return result;
}

// Builds the text for a stored resolution that has to be clamped. An empty string means there is
// nothing to report: no camera, no such input, or both sides within their limits. Nothing is
// logged here; that is left to the caller.
String resolutionWarning(const Node& camera)
{
    if (!camera)
        return String();
    interfaces::IInput* input = lookInput(nodeOf(camera), "resolution");
    if (!input)
        return String();
    const math::VecT<2, double> res = readVec2(nodeOf(camera), "resolution");
    math::VecT<2, double> lo, hi;
    resolutionLimits(input, lo, hi);
    // A side counts as inside only if both comparisons hold, so a NaN side is reported as outside.
    bool inside = true;
    for (int i = 0; i < 2; ++i)
        inside = inside && res[i] >= lo[i] && res[i] <= hi[i];
    if (inside)
        return String();
    // The size comes from resolution() itself, so the message agrees with what a final render
    // uses. Interactive scaling is left out because it is no part of the declared range.
    const math::VecT<2, unsigned int> used = Scene::resolution(camera, false);
    return String::format("Node '%s', input 'resolution': %g x %g is outside the declared range %g to %g; "
                          "clamped to %u x %u.",
                          camera.name().buf(), res[0], res[1], lo[0], hi[0], used[0], used[1]);
}

// Reads the region node linked to the camera and turns its offset and size into pixels of the
// scaled frame. Without a camera or a linked region node the result is a default region.
math::RegionT<int> Scene::region(Node camera, bool interactive, bool constrain)
{
    if (!camera)
        return {};
    interfaces::IInput* regionInput = lookInput(nodeOf(camera), "region");
    interfaces::INode* regionNode = nullptr;
    // The tests depend on their order: regionNode is looked at only after asNode has succeeded on
    // an existing input.
    if (!regionInput || !regionInput->asNode(&regionNode, false, nullptr) || !regionNode)
        return {};
    const Node holder(regionNode); // keeps the region node alive while reading
    const double s = interactiveScale(camera, interactive);
    math::VecT<2, double> offset = readVec2(regionNode, "offset");
    math::VecT<2, double> size = readVec2(regionNode, "size");
    // Offset and size take the same scale as the resolution, so the region covers the same part of
    // the picture. At scale 0.5 an offset of 100 and a size of 640 become 50 and 320.
    for (int i = 0; i < 2; ++i) {
        offset[i] *= s;
        size[i] *= s;
    }
    // This size is already scaled, like the offset and size above. It must not be multiplied by
    // the scale again.
    const math::VecT<2, unsigned int> r = resolution(camera, interactive);
    // The constrained form gets the unrounded values; rounding first would feed whole pixels into
    // the fit.
    if (constrain)
        return constrainRegion(size, offset, math::VecT<2, double>{double(r[0]), double(r[1])});
    // Without the constraint the region is not compared with the frame and may reach beyond it.
    math::RegionT<int> out;
    // A negative size becomes 0, and a NaN one passes the test but is turned into 0 by
    // roundHalfAway.
    out.width = roundHalfAway(size[0] < 0 ? 0 : size[0]);
    out.height = roundHalfAway(size[1] < 0 ? 0 : size[1]);
    // Offsets keep their sign, so a region may start left of or below zero: -12.5 becomes -13.
    out.x = roundHalfAway(offset[0]);
    out.y = roundHalfAway(offset[1]);
    return out;
}

// ---- scopes --------------------------------------------------------------------

Scene::UndoScope::UndoScope(Scene scene, const String& redoText, const String& undoText)
    : RefersTo<RefCounted>(new UndoScopeRecord(redoText, undoText, scene))
{
}

// The group is opened by the record's constructor, so the scope is in force as soon as this handle
// exists.
Scene::EventScope::EventScope(Scene scene) : RefersTo<RefCounted>(new EventScopeRecord(scene)) {}

Scene::DisableEvents::DisableEvents(Scene scene) : RefersTo<RefCounted>(new DisableEventsRecord(scene)) {}

// ---- forwarding ----------------------------------------------------------------

u64 Scene::hash(const StringVector& skip) const { OX_SCENE_FORWARD(0, hash(skip)); }
u64 Scene::fileVersion() const { OX_SCENE_FORWARD(0, fileVersion()); }
String Scene::fileTime() const { OX_SCENE_FORWARD(String(), fileTime()); }
StringVector Scene::fileComments() const { OX_SCENE_FORWARD(StringVector(), fileComments()); }
bool Scene::subscribe(SceneObserver* observer) { OX_SCENE_FORWARD(false, subscribe(observer)); }
bool Scene::unsubscribe(SceneObserver* observer) { OX_SCENE_FORWARD(false, unsubscribe(observer)); }
bool Scene::unsubscribeAll() { OX_SCENE_FORWARD(false, unsubscribeAll()); }

// The fallback and the call are the two arms of one conditional expression and need a common type,
// which is why the empty results are written out as NodeVector(), Node() or StringVector().
NodeVector Scene::defs(const String& category) const { OX_SCENE_FORWARD(NodeVector(), defs(category)); }
u64 Scene::defCount() const { OX_SCENE_FORWARD(0, defCount()); }
StringVector Scene::defCategories() const { OX_SCENE_FORWARD(StringVector(), defCategories()); }
u64 Scene::clearDefs() { OX_SCENE_FORWARD(0, clearDefs()); }
bool Scene::parseDefs(const String& text) { OX_SCENE_FORWARD(false, parseDefs(text)); }
bool Scene::loadDefs(const String& path) { OX_SCENE_FORWARD(false, loadDefs(path)); }
Node Scene::defineNode(const String& type) { OX_SCENE_FORWARD(Node(), defineNode(type)); }
Node Scene::findDef(u64 index) const { OX_SCENE_FORWARD(Node(), findDef(index)); }
Node Scene::findDef(const String& type) const { OX_SCENE_FORWARD(Node(), findDef(type)); }

u64 Scene::nodeCount() const { OX_SCENE_FORWARD(0, nodeCount()); }
Node Scene::createNode(const String& type, const String& name, const String& displayName)
{
    OX_SCENE_FORWARD(Node(), createNode(type, name, displayName));
}
Node Scene::cloneNode(const String& name, bool deep) { OX_SCENE_FORWARD(Node(), cloneNode(name, deep)); }
Node Scene::cloneNode(const Node& node, bool deep) { OX_SCENE_FORWARD(Node(), cloneNode(node, deep)); }
NodeVector Scene::cloneNodes(const StringVector& names, bool deep)
{
    OX_SCENE_FORWARD(NodeVector(), cloneNodes(names, deep));
}
Node Scene::convertNode(const Node& node, const String& type) { OX_SCENE_FORWARD(Node(), convertNode(node, type)); }
bool Scene::canRemoveNode(const Node& node) { OX_SCENE_FORWARD(false, canRemoveNode(node)); }
// The overloads by name and by node each go to the interface overload for that argument; no name
// is resolved on this side.
bool Scene::removeNode(const String& name) { OX_SCENE_FORWARD(false, removeNode(name)); }
bool Scene::removeNode(const Node& node) { OX_SCENE_FORWARD(false, removeNode(node)); }
Node Scene::restoreNode(const String& name) { OX_SCENE_FORWARD(Node(), restoreNode(name)); }
StringVector Scene::removeNodes(const StringVector& names) { OX_SCENE_FORWARD(StringVector(), removeNodes(names)); }
StringVector Scene::removeNodes(const String& type) { OX_SCENE_FORWARD(StringVector(), removeNodes(type)); }
u64 Scene::clearNodes(bool unreferencedOnly) { OX_SCENE_FORWARD(0, clearNodes(unreferencedOnly)); }

Node Scene::findNode(const String& name) const { OX_SCENE_FORWARD(Node(), findNode(name)); }
// An empty list can mean an empty handle as well as no match. A caller that needs to know which
// must test the handle.
NodeVector Scene::findNodes(const StringVector& names, bool sorted, bool withDependencies) const
{
    OX_SCENE_FORWARD(NodeVector(), findNodes(names, sorted, withDependencies));
}
Input Scene::parseInputPath(const String& path) const { OX_SCENE_FORWARD(Input(), parseInputPath(path)); }
StringVector Scene::nodeTypes() const { OX_SCENE_FORWARD(StringVector(), nodeTypes()); }
StringVector Scene::nodeNames(const StringVector& types) const { OX_SCENE_FORWARD(StringVector(), nodeNames(types)); }
StringVector Scene::nodeNames(const String& type) const { OX_SCENE_FORWARD(StringVector(), nodeNames(type)); }
NodeVector Scene::nodes(const StringVector& types, bool sorted) const
{
    OX_SCENE_FORWARD(NodeVector(), nodes(types, sorted));
}
NodeVector Scene::nodes(const String& type, bool sorted) const { OX_SCENE_FORWARD(NodeVector(), nodes(type, sorted)); }
PathVector Scene::paths(const StringVector& types, bool visibleOnly) const
{
    OX_SCENE_FORWARD(PathVector(), paths(types, visibleOnly));
}
PathVector Scene::paths(const String& type, bool visibleOnly) const
{
    OX_SCENE_FORWARD(PathVector(), paths(type, visibleOnly));
}
PathVector Scene::pathsTo(const String& name, bool visibleOnly) const
{
    OX_SCENE_FORWARD(PathVector(), pathsTo(name, visibleOnly));
}
PathVector Scene::pathsTo(const Node& node, bool visibleOnly) const
{
    OX_SCENE_FORWARD(PathVector(), pathsTo(node, visibleOnly));
}
Path Scene::firstPathTo(const String& name, bool visibleOnly) const
{
    OX_SCENE_FORWARD(Path(), firstPathTo(name, visibleOnly));
}
Path Scene::firstPathTo(const Node& node, bool visibleOnly) const
{
    OX_SCENE_FORWARD(Path(), firstPathTo(node, visibleOnly));
}

// The flag is handed on unchanged. Code that only reads should pass false, as interactiveScale
// does for the settings.
Node Scene::global(bool create) { OX_SCENE_FORWARD(Node(), global(create)); }
Node Scene::state(bool create) { OX_SCENE_FORWARD(Node(), state(create)); }
Node Scene::world(bool create) { OX_SCENE_FORWARD(Node(), world(create)); }
Node Scene::settings(bool create) { OX_SCENE_FORWARD(Node(), settings(create)); }
// This and the next two methods answer an empty handle with a fixed text, so an empty string is
// not the sign of a missing scene here.
String Scene::ocioConfig() const { OX_SCENE_FORWARD(String("OCIO"), ocioConfig()); }
String Scene::applyOcioConfig() const { OX_SCENE_FORWARD(String("Cannot apply OCIO config."), applyOcioConfig()); }
String Scene::colorSpace() const { OX_SCENE_FORWARD(String("sRGB"), colorSpace()); }
Node Scene::camera() const { OX_SCENE_FORWARD(Node(), camera()); }
Node Scene::environment() const { OX_SCENE_FORWARD(Node(), environment()); }
Node Scene::sun() const { OX_SCENE_FORWARD(Node(), sun()); }
Node Scene::solarContext() const { OX_SCENE_FORWARD(Node(), solarContext()); }
Node Scene::groundPlane() const { OX_SCENE_FORWARD(Node(), groundPlane()); }
math::MatT<4, double> Scene::axisSystem() const
{
    // The extra parentheses keep the comma of the template arguments from splitting the macro
    // argument in two. The scale fallback below needs them for the same reason.
    OX_SCENE_FORWARD((math::MatT<4, double>::identity()), axisSystem());
}
math::VecT<3, double> Scene::scale() const { OX_SCENE_FORWARD((math::VecT<3, double>{1, 1, 1}), scale()); }
Node Scene::beautyPass() const { OX_SCENE_FORWARD(Node(), beautyPass()); }
NodeVector Scene::beautyPasses() const { OX_SCENE_FORWARD(NodeVector(), beautyPasses()); }
NodeVector Scene::extraPasses() const { OX_SCENE_FORWARD(NodeVector(), extraPasses()); }
NodeVector Scene::allPasses() const { OX_SCENE_FORWARD(NodeVector(), allPasses()); }
Node Scene::defaultMaterial() const { OX_SCENE_FORWARD(Node(), defaultMaterial()); }
Node Scene::overrideMaterial() const { OX_SCENE_FORWARD(Node(), overrideMaterial()); }
NodeVector Scene::stateDependencies(const StringVector& types, bool sorted) const
{
    OX_SCENE_FORWARD(NodeVector(), stateDependencies(types, sorted));
}
NodeVector Scene::unreferencedNodes(const StringVector& types) const
{
    OX_SCENE_FORWARD(NodeVector(), unreferencedNodes(types));
}

// The search does not ask for visible paths only, so a hidden camera still gets its path; sunPath
// does ask for them.
Path Scene::cameraPath() const
{
    const Node cam = camera();
    // An empty scene gives an empty camera, so this one test covers both a missing scene and a
    // missing camera.
    return cam ? firstPathTo(cam, false) : Path();
}

Path Scene::sunPath() const
{
    const Node s = sun();
    return s ? firstPathTo(s, true) : Path();
}

bool Scene::parse(const String& text) { OX_SCENE_FORWARD(false, parse(text)); }
bool Scene::read(const String& path, bool keepIdentity) { OX_SCENE_FORWARD(false, read(path, keepIdentity)); }
Node Scene::import(const String& path) { OX_SCENE_FORWARD(Node(), import(path)); }
bool Scene::write(const String& path) { OX_SCENE_FORWARD(false, write(path)); }
// Scene() would create a new scene, so the empty result has to be built from a null interface
// pointer.
Scene Scene::clone() const { OX_SCENE_FORWARD(Scene(static_cast<interfaces::IScene*>(nullptr)), clone()); }
String Scene::applyMacros(const String& text) const { OX_SCENE_FORWARD(String(), applyMacros(text)); }

String Scene::location(bool applyMacros) const { OX_SCENE_FORWARD(String(), location(applyMacros)); }
String Scene::setLocation(const String& location) { OX_SCENE_FORWARD(String(), setLocation(location)); }
String Scene::outputName(bool applyMacros) const { OX_SCENE_FORWARD(String(), outputName(applyMacros)); }
String Scene::outputDir() const { OX_SCENE_FORWARD(String(), outputDir()); }
String Scene::outputPath(const Node& pass) const { OX_SCENE_FORWARD(String(), outputPath(pass)); }
String Scene::resolveInputPath(const Node& node, bool flag) { OX_SCENE_FORWARD(String(), resolveInputPath(node, flag)); }
bool Scene::resolveInputPaths(bool flag) { OX_SCENE_FORWARD(false, resolveInputPaths(flag)); }
u64 Scene::numThreads(bool interactive) const
{
    // An empty handle reports the number of logical processors instead of 0, so the result can
    // still be used to size a thread pool.
    OX_SCENE_FORWARD(u64(os::numLogicalProcessors(-1)), numThreads(interactive));
}
String Scene::kfiPath(const Node& pass) const { OX_SCENE_FORWARD(String(), kfiPath(pass)); }
String Scene::kfiTempPath(const Node& pass) const { OX_SCENE_FORWARD(String(), kfiTempPath(pass)); }
bool Scene::canResumeKfi(const Node& pass) const { OX_SCENE_FORWARD(false, canResumeKfi(pass)); }

String Scene::htmlHelp(const String& language) const { OX_SCENE_FORWARD(String(), htmlHelp(language)); }
// With an empty handle the error text is left as the caller passed it, so the returned string, not
// the error, shows whether anything was written.
String Scene::writeHtmlHelp(String& error, const String& language)
{
    OX_SCENE_FORWARD(String(), writeHtmlHelp(error, language));
}
bool Scene::showHtmlHelp(String& error, const String& language) { OX_SCENE_FORWARD(false, showHtmlHelp(error, language)); }

// The forwarding macro returns a value, so the void methods test the pointer themselves and do
// nothing on an empty handle.
void Scene::enableUndo() { if (m_impl) m_impl->enableUndo(); }
void Scene::disableUndo() { if (m_impl) m_impl->disableUndo(); }
bool Scene::undoEnabled() const { OX_SCENE_FORWARD(false, undoEnabled()); }
// An empty handle gives -1 here, which keeps it apart from a limit of 0.
i64 Scene::undoLimit() const { OX_SCENE_FORWARD(-1, undoLimit()); }
void Scene::setUndoLimit(i64 limit) { if (m_impl) m_impl->setUndoLimit(limit); }
void Scene::clearUndo() { if (m_impl) m_impl->clearUndo(); }
bool Scene::canUndo() const { OX_SCENE_FORWARD(false, canUndo()); }
bool Scene::canRedo() const { OX_SCENE_FORWARD(false, canRedo()); }
bool Scene::undo(u64 n) { OX_SCENE_FORWARD(false, undo(n)); }
bool Scene::redo(u64 n) { OX_SCENE_FORWARD(false, redo(n)); }
StringVector Scene::undoList() const { OX_SCENE_FORWARD(StringVector(), undoList()); }
StringVector Scene::redoList() const { OX_SCENE_FORWARD(StringVector(), redoList()); }
// Each push needs its own pop. UndoScope ties the two together, so an early return cannot leave a
// group open.
void Scene::pushUndoGroup() { if (m_impl) m_impl->pushUndoGroup(); }
// The texts belong to the closing call, so a group can be named after its work is known.
void Scene::popUndoGroup(const String& redoText, const String& undoText)
{
    if (m_impl)
        m_impl->popUndoGroup(redoText, undoText);
}
bool Scene::inUndoGroup() const { OX_SCENE_FORWARD(false, inUndoGroup()); }
void Scene::enableEvents() { if (m_impl) m_impl->enableEvents(); }
void Scene::disableEvents() { if (m_impl) m_impl->disableEvents(); }
bool Scene::eventsEnabled() const { OX_SCENE_FORWARD(false, eventsEnabled()); }
// To be paired with popEventGroup in the same way; EventScope does this through its record.
void Scene::pushEventGroup() { if (m_impl) m_impl->pushEventGroup(); }
void Scene::popEventGroup() { if (m_impl) m_impl->popEventGroup(); }
bool Scene::inEventGroup() const { OX_SCENE_FORWARD(false, inEventGroup()); }

bool Scene::isDirty() const { OX_SCENE_FORWARD(false, isDirty()); }

StringVector Scene::allResources(bool withMissing) { OX_SCENE_FORWARD(StringVector(), allResources(withMissing)); }
StringVector Scene::referencedResources(bool withMissing)
{
    OX_SCENE_FORWARD(StringVector(), referencedResources(withMissing));
}
StringVector Scene::missingResources(bool referencedOnly)
{
    OX_SCENE_FORWARD(StringVector(), missingResources(referencedOnly));
}
bool Scene::gatherResources(bool referencedOnly) { OX_SCENE_FORWARD(false, gatherResources(referencedOnly)); }

#undef OX_SCENE_FORWARD

} // namespace ox::tovra_sdk
