// The well-known nodes of a render (global -> states[currentState] -> state ->
// world / settings, and what the settings point to), the settings values the
// scene reads itself, the node sets that follow from the current state, and
// the node help file.

#include "graph/scene_wellknown.h"

#include <tovra_sdk/color_config.h>

#include <cmath>
#include <unordered_set>

#include <ox/file.h>
#include <ox/fs.h>
#include <ox/log.h>
#include <ox/os.h>

#include "attributes/attr_info.h"
#include "attributes/input.h"
#include "graph/node.h"
#include "graph/node_iterator.h"
#include "graph/scene.h"

namespace ox::tovra_sdk::impl {

namespace {

// The input of node named name, or null (quietly) when node or input is missing.
impl::Input* inputOf(impl::Node* node, const char* name)
{
    if (!node || !node->hasInput(String(name), AttrType::Null))
        return nullptr;
    return node->findNamedInput(String(name), false);
}

// The member name of an object input, or null.
impl::Input* memberOf(impl::Input* object, const char* name)
{
    if (!object || !object->isObject() || !object->hasInput(String(name), AttrType::Null))
        return nullptr;
    return object->input(String(name));
}

// The node held by a node-valued input of node, or null.
impl::Node* linkedNode(impl::Node* node, const char* inputName)
{
    return nodeValue(inputOf(node, inputName));
}

tovra_sdk::NodeVector listOf(const ds::Vector<impl::Node*>& nodes)
{
    return tovra_sdk::NodeVector::adopt(NodeIterator::fromList(nodes, false, false));
}

// The settings input inputName as a node, when it is of type (any type for null).
tovra_sdk::Node settingsLink(Scene* scene, const char* inputName, const char* type)
{
    impl::Node* linked = linkedNode(nodeOf(scene->settings(false)), inputName);
    if (!linked || (type && !linked->isTypeOf(String(type))))
        return {};
    return tovra_sdk::Node(linked);
}

// The node in the state's input inputName, made from type (named name) when
// missing and create is set.
tovra_sdk::Node stateLink(Scene* scene, bool create, const char* inputName, const char* type, const char* name)
{
    impl::Node* st = nodeOf(scene->state(create));
    if (!st)
        return {};
    tovra_sdk::Node linked(linkedNode(st, inputName));
    if (!linked && create) {
        linked = scene->createNode(type, String(name), String());
        if (linked)
            if (impl::Input* in = inputOf(st, inputName))
                in->setNode(nodeOf(linked));
    }
    return linked;
}

// Puts beauty in front of passes unless it is empty or already listed.
void putInFront(ds::Vector<impl::Node*>& passes, impl::Node* beauty)
{
    if (beauty && !passes.contains(beauty))
        passes.insert(0, beauty);
}

} // namespace

u64 computeNumThreads(i64 requested, u64 processors)
{
    if (requested == 0)
        return processors;
    if (requested > 0)
        return static_cast<u64>(requested);
    const i64 left = static_cast<i64>(processors) + requested;
    return left < 1 ? 1 : static_cast<u64>(left);
}

impl::Node* requireGlobal(Scene& scene, const char* purpose)
{
    impl::Node* root = scene.lookupNode(String("global"));
    if (!root)
        ox::logError("The scene has no \"global\" node: cannot %s.", purpose);
    return root;
}

// ---- the render-state chain ---------------------------------------------------

tovra_sdk::Node Scene::global(bool create)
{
    tovra_sdk::Node node = findNode("global");
    if (!node && create)
        node = createNode("global", "global", String());
    return node;
}

tovra_sdk::Node Scene::state(bool create)
{
    impl::Node* root = nodeOf(global(create));
    if (!root) {
        // Without create a missing chain is an ordinary answer; a global node
        // that cannot be made is worth saying.
        if (create)
            ox::logError("The scene has no \"global\" node and none could be made.");
        return {};
    }
    // A scene file may give the name to a node of another type; reading its
    // inputs as the render state would mislead every caller.
    if (!root->isTypeOf(String("global"))) {
        ox::logError("The node named \"global\" is of type '%s', not 'global': the scene has no render state.",
                     root->m_type.buf());
        return {};
    }
    impl::Input* states = root->hasInput(String("states"), AttrType::Array) ? inputOf(root, "states") : nullptr;
    if (states && states->isArray(AttrType::Node)) {
        u64 index = 0;
        if (impl::Input* current = inputOf(root, "currentState"))
            current->asUInt(&index, false, nullptr);
        // The array always reaches the current index; a corrupt index must not
        // turn into an unbounded allocation.
        if (index >= states->inputCount() && index - states->inputCount() >= kMaxArrayGrowth) {
            ox::logError("State index %llu is out of range (%llu states).", static_cast<unsigned long long>(index),
                         static_cast<unsigned long long>(states->inputCount()));
            return {};
        }
        while (index >= states->inputCount())
            if (!states->appendElement())
                return {};
        impl::Input* element = states->input(index);
        tovra_sdk::Node st(nodeValue(element));
        if (!st && create) {
            st = createNode("state", String(), String());
            if (st && element)
                element->setNode(nodeOf(st));
        }
        return st;
    }
    tovra_sdk::Node st = findNode("state");
    if (!st) {
        ox::logError("Invalid core node defs: there is no global[\"states\"] array.");
        if (create)
            st = createNode("state", String(), String());
    }
    return st;
}

tovra_sdk::Node Scene::world(bool create)
{
    return stateLink(this, create, "world", "xform", "world");
}

tovra_sdk::Node Scene::settings(bool create)
{
    return stateLink(this, create, "settings", "settings", "");
}

// ---- what the settings point to ---------------------------------------------

tovra_sdk::Node Scene::camera()
{
    return settingsLink(this, "camera", "camera");
}

tovra_sdk::Node Scene::environment()
{
    return settingsLink(this, "environment", "environment");
}

tovra_sdk::Node Scene::groundPlane()
{
    return settingsLink(this, "groundPlane", "groundPlane");
}

tovra_sdk::Node Scene::beautyPass()
{
    return settingsLink(this, "beautyPass", "beautyPass");
}

tovra_sdk::Node Scene::defaultMaterial()
{
    return settingsLink(this, "defaultMaterial", nullptr);
}

tovra_sdk::Node Scene::overrideMaterial()
{
    return settingsLink(this, "overrideMaterial", nullptr);
}

tovra_sdk::Node Scene::sun()
{
    return settingsLink(this, "sun", "sun");
}

tovra_sdk::Node Scene::solarContext()
{
    if (tovra_sdk::Node s = sun())
        return s;
    impl::Node* env = nodeOf(environment());
    if (!env)
        return {};
    if (env->isTypeOf(String("skyDome")))
        return tovra_sdk::Node(env);
    // Image domes may hand their illumination to another environment; the walk
    // follows that chain and stops when a node comes round again.
    std::unordered_set<impl::Node*> seen;
    while (env && env->isTypeOf(String("imageDome")) && seen.insert(env).second) {
        env = nodeValue(memberOf(inputOf(env, "overrides"), "illumination"));
        if (env && env->isTypeOf(String("skyDome")))
            return tovra_sdk::Node(env);
    }
    return {};
}

namespace {

// The nodes of the settings' "extraPasses" array, in element order.
ds::Vector<impl::Node*> passList(Scene* scene)
{
    ds::Vector<impl::Node*> passes;
    impl::Node* set = nodeOf(scene->settings(false));
    if (!set || !set->hasInput(String("extraPasses"), AttrType::Array))
        return passes;
    impl::Input* extra = inputOf(set, "extraPasses");
    if (!extra || !extra->isArray(AttrType::Node))
        return passes;
    for (u64 i = 0; i < extra->inputCount(); ++i) {
        impl::Input* element = extra->input(i);
        if (element && element->isNode())
            if (impl::Node* pass = nodeValue(element))
                passes.push_back(pass);
    }
    return passes;
}

} // namespace

tovra_sdk::NodeVector Scene::extraPasses()
{
    return listOf(passList(this));
}

tovra_sdk::NodeVector Scene::beautyPasses()
{
    ds::Vector<impl::Node*> passes;
    for (impl::Node* pass : passList(this))
        if (pass->isTypeOf(String("beautyPass")))
            passes.push_back(pass);
    putInFront(passes, nodeOf(beautyPass()));
    return listOf(passes);
}

tovra_sdk::NodeVector Scene::allPasses()
{
    ds::Vector<impl::Node*> passes = passList(this);
    putInFront(passes, nodeOf(beautyPass()));
    return listOf(passes);
}

// ---- settings values ----------------------------------------------------------

u64 Scene::numThreads(bool interactive)
{
    i64 requested = 0;
    if (impl::Input* in = inputOf(nodeOf(settings(false)), interactive ? "iprThreads" : "threads"))
        in->asInt(&requested, true, nullptr);
    return computeNumThreads(requested, ox::os::numLogicalProcessors());
}

String Scene::ocioConfig()
{
    impl::Node* set = nodeOf(settings(false));
    if (!set)
        return String("OCIO");
    String text;
    if (impl::Input* in = inputOf(set, "ocioConfig"))
        in->asString(&text, true, nullptr);
    return text;
}

String Scene::colorSpace()
{
    impl::Node* set = nodeOf(settings(false));
    if (!set)
        return String("sRGB");
    String text;
    if (impl::Input* in = inputOf(set, "colorSpace"))
        in->asString(&text, false, nullptr);
    return text;
}

namespace {

using ColorSpaceListProc = void (*)(StringVector* values);

// The node library function that lists the colour spaces a type offers.
const char* colorSpaceListName(const Node* def)
{
    if (def->isTypeOf(String("settings")))
        return "settings_colorSpace_enumValues";
    if (def->isTypeOf(String("fileTexture")))
        return "fileTexture_colorSpace_enumValues";
    if (def->isTypeOf(String("renderPass")))
        return "renderPass_colorSpace_enumValues";
    return "ocioDisplay_colorSpace_enumValues";
}

} // namespace

// Loads the configuration the settings name, then offers its colour spaces as
// the choices of every type's colorSpace input.
String Scene::applyOcioConfig()
{
    std::lock_guard<std::mutex> lock(colorMutex);
    const String result = tovra_sdk::ColorConfig::loadOcioConfig(ocioConfig());
    ox::os::ModuleHandle module = ox::os::dlOpen(String());
    for (Node* def : defList) {
        for (u64 i = 0; i < def->inputCount(); ++i) {
            Input* in = static_cast<const Node*>(def)->input(i);
            if (!in || in->nameRef() != "colorSpace" || !in->info())
                continue;
            auto list = reinterpret_cast<ColorSpaceListProc>(ox::os::dlSym(colorSpaceListName(def), module));
            if (!list) {
                logWarning("Failed to find color space enum values function for %s.", in->pathRef().buf());
                continue;
            }
            StringVector names;
            list(&names);
            AttrInfo* info = in->info();
            info->clearEnumItems();
            for (const String& name : names)
                info->addEnumItem(name, String(), String(), String("auto"));
        }
    }
    return result;
}

math::MatT<4, double> Scene::axisSystem()
{
    math::MatT<4, double> axes = math::MatT<4, double>::identity();
    impl::Input* steps = inputOf(nodeOf(world(false)), "steps");
    if (!steps || !steps->isArray(AttrType::Null) || steps->inputCount() == 0)
        return axes;
    if (impl::Input* xform = memberOf(steps->input(u64(0)), "xform"))
        xform->asMat4(&axes, false, nullptr);
    return axes;
}

math::VecT<3, double> Scene::scale()
{
    const math::MatT<4, double> m = axisSystem();
    math::VecT<3, double> factors{};
    for (int row = 0; row < 3; ++row) {
        const math::VecT<4, double>& r = m[row];
        double length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        // A mirrored axis shows as a negative product of the row.
        if (r[0] * r[1] * r[2] * r[3] < 0.0)
            length = -length;
        factors[row] = length * m[3][3];
    }
    return factors;
}

// ---- node sets of the current state -------------------------------------------

tovra_sdk::NodeVector Scene::stateDependencies(const StringVector& types, bool sorted)
{
    ds::Vector<impl::Node*> kept;
    impl::Node* st = nodeOf(state(false));
    if (!st)
        return listOf(kept);
    tovra_sdk::NodeVector deps = tovra_sdk::NodeVector::adopt(st->dependencies(false, sorted));
    for (tovra_sdk::Node n = deps.first(); n; n = deps.next())
        if (types.empty() || n.isTypeOf(types))
            kept.push_back(nodeOf(n));
    if (types.empty() || types.contains("global")) {
        impl::Node* root = nodeOf(global(true));
        if (root && !kept.contains(root))
            kept.push_back(root);
    }
    if (types.empty() || types.contains("state")) {
        if (!kept.contains(st))
            kept.push_back(st);
    }
    return listOf(kept);
}

tovra_sdk::NodeVector Scene::unreferencedNodes(const StringVector& types)
{
    tovra_sdk::NodeVector deps = stateDependencies(StringVector(), false);
    std::unordered_set<impl::Node*> referenced;
    for (const tovra_sdk::Node& h : deps)
        referenced.insert(static_cast<impl::Node*>(const_cast<interfaces::INode*>(h.impl())));
    std::lock_guard<std::recursive_mutex> lock(nodesMutex);
    ds::Vector<impl::Node*> kept;
    for (impl::Node* node : nodeList)
        if (!referenced.count(node) && (types.empty() || node->isTypeOf(types)))
            kept.push_back(node);
    return listOf(kept);
}

// ---- node help file -----------------------------------------------------------

String Scene::writeHtmlHelp(String& error, const String&)
{
    std::lock_guard<std::recursive_mutex> lock(typesMutex);
    if (defList.empty() && !loadDefs(String())) {
        error = "Failed to load node definitions.";
        return {};
    }
    const String path = ox::fs::tovraNodeHelpPath(false);
    // Replaced whole: a failed write keeps the previous help pages.
    const String text = htmlHelp(String("auto"));
    String reason;
    if (!ox::fs::writeTargetFile(path, text.buf(), text.len(), &reason)) {
        error = String::format("Failed to open help file [%s] for writing.", path.buf());
        ox::logError("%s", reason.buf());
        return {};
    }
    return path;
}

bool Scene::showHtmlHelp(String& error, const String& language)
{
    const String path = writeHtmlHelp(error, language);
    if (path.isEmpty())
        return false;
    String osError;
    if (!ox::os::openPath(path, osError)) {
        error = String::format("Failed to open help file [%s] in default application. [os error: %s]", path.buf(),
                               osError.buf());
        return false;
    }
    return true;
}

} // namespace ox::tovra_sdk::impl
