// Callback registries and the event pump's timers and events.
#include "scene/data_block.h"
#include "scene/scene.h"

#include <maya/MDGMessage.h>
#include <maya/MEventMessage.h>
#include <maya/MMessage.h>
#include <maya/MNodeMessage.h>
#include <maya/MSceneMessage.h>
#include <maya/MTimerMessage.h>

#include <algorithm>

using namespace tovra_host::detail;
using tovra_host::LedgerEntry;

namespace {

// Keeps one registry of plug-in callbacks in the scene and runs them when nodes, attributes, time,
// events or timers change. The registration methods fill in a Callback and hand it to add(), which
// checks it, gives it an id and indexes it by kind and, where it has one, by node. The firing
// functions take copies from callbacksOf(), pick those that match and pass each to invoke(), which
// records the running id in this thread's currentId. removeCallback() undoes what add() did, so
// the map, both indexes and the ledger must change together in both.
thread_local MCallbackId currentId = 0;

// The name serves as the key for injected failures and as the function in ledger entries. add()
// and removeCallback() both take it from here, so an entry is removed under the same name it was
// added with.
const char* functionName(Callback::Kind kind)
{
    switch (kind) {
    case Callback::Kind::AttributeChanged: return "MNodeMessage::addAttributeChangedCallback";
    case Callback::Kind::NameChanged: return "MNodeMessage::addNameChangedCallback";
    case Callback::Kind::DirtyPlug: return "MNodeMessage::addNodeDirtyPlugCallback";
    case Callback::Kind::PreRemoval: return "MNodeMessage::addNodePreRemovalCallback";
    case Callback::Kind::Scene: return "MSceneMessage::addCallback";
    case Callback::Kind::Event: return "MEventMessage::addEventCallback";
    case Callback::Kind::Timer: return "MTimerMessage::addTimerCallback";
    case Callback::Kind::NodeAdded: return "MDGMessage::addNodeAddedCallback";
    case Callback::Kind::NodeRemoved: return "MDGMessage::addNodeRemovedCallback";
    case Callback::Kind::TimeChange: return "MDGMessage::addTimeChangeCallback";
    }
    return "MMessage";
}

// Shared end of every registration. On failure it returns 0, stores nothing and writes the reason
// to status when the caller gave one.
MCallbackId add(Callback callback, MStatus* status)
{
    const char* function = functionName(callback.kind);
    checkMainThread(function);
    auto fail = [&](MStatus s) {
        if (status)
            *status = s;
        return MCallbackId(0);
    };
    // Asked before the argument checks, so an injected failure is reported even when the function
    // is null or the node is invalid.
    if (auto failure = tovra_host::takeInjectedFailure(function, callback.eventName))
        return fail(*failure);
    if (!callback.function)
        return fail(MS::kInvalidParameter);
    const bool nodeKind = callback.kind == Callback::Kind::AttributeChanged || callback.kind == Callback::Kind::NameChanged
        || callback.kind == Callback::Kind::DirtyPlug || callback.kind == Callback::Kind::PreRemoval;
    // Callbacks tied to a node need one that still exists: removeNode clears the record's valid
    // flag, and a handle kept past that point is refused here.
    if (nodeKind && (!nodeData(callback.node) || !Access::record(callback.node)->valid))
        return fail(MS::kInvalidParameter);
    MCallbackId id = 0;
    {
        Scene& s = scene();
        Lock lock(s.mutex);
        // Ids only count up and are not handed out again after a removal, so a copy of a removed
        // callback can't be mistaken for a newer one in stillRegistered().
        id = s.nextCallbackId++;
        callback.id = id;
        if (callback.kind == Callback::Kind::Timer) {
            // A timer counts from its registration: with the clock at 10 and a period of 0.5, it
            // is first due at 10.5.
            callback.lastFired = s.clock;
            callback.nextDue = s.clock + callback.period;
        }
        s.callbacksByKind[callback.kind].insert(id);
        if (!callback.node.isNull())
            s.callbacksByNode[Access::record(callback.node)].insert(id);
        // Stored last because the move empties the local callback, whose kind and node the two
        // indexes above still need.
        s.callbacks.emplace(id, std::move(callback));
    }
    ledgerAdd(callback.kind == Callback::Kind::Timer ? LedgerEntry::Kind::Timer : LedgerEntry::Kind::Callback,
        function, id);
    if (status)
        *status = MS::kSuccess;
    return id;
}

} // namespace

namespace tovra_host::detail {

// With a node, gives that node's callbacks of the kind; with a null node, gives all of the kind.
// The result holds copies, so a callback may add or remove others while the caller loops over it.
// One added during a round is not in that round's copies.
std::vector<Callback> callbacksOf(Callback::Kind kind, const MObject& node)
{
    Scene& s = scene();
    Lock lock(s.mutex);
    std::vector<Callback> out;
    if (!node.isNull()) {
        const auto own = s.callbacksByNode.find(Access::record(node));
        if (own == s.callbacksByNode.end())
            return out;
        for (MCallbackId id : own->second) {
            // at() throws on an id that the map lacks, so an id must leave both indexes whenever
            // its callback is erased.
            const Callback& c = s.callbacks.at(id);
            if (c.kind == kind && c.node == node)
                out.push_back(c);
        }
        return out;
    }
    const auto ofKind = s.callbacksByKind.find(kind);
    if (ofKind != s.callbacksByKind.end())
        for (MCallbackId id : ofKind->second)
            out.push_back(s.callbacks.at(id));
    return out;
}

namespace {

bool stillRegistered(MCallbackId id)
{
    Scene& s = scene();
    Lock lock(s.mutex);
    return s.callbacks.count(id) != 0;
}

} // namespace

void invoke(const Callback& callback, const std::function<void()>& call)
{
    // A callback removed by an earlier one in the same round does not run.
    if (!stillRegistered(callback.id))
        return;
    // Calls can nest, as when a callback edits an attribute and so sets off another. Putting the
    // outer id back lets currentCallbackId() answer correctly for the rest of the outer callback.
    const MCallbackId outer = currentId;
    currentId = callback.id;
    call();
    currentId = outer;
}

void sendAttributeChanged(const MPlug& plug, const MPlug& other, int message)
{
    // Every edit is announced here: computed plugs must answer anew.
    noteSceneEdit();
    // A new value or incoming connection dirties what depends on the plug first.
    constexpr int kChange = MNodeMessage::kAttributeSet | MNodeMessage::kConnectionMade | MNodeMessage::kConnectionBroken;
    // Both parts are needed: a set or connection message without the incoming flag dirties
    // nothing. Dirtying comes before the callbacks, so one that reads a dependent plug doesn't get
    // the old value.
    if ((message & kChange) && (message & MNodeMessage::kIncomingDirection))
        propagateDirty(plug);
    for (const Callback& cb : callbacksOf(Callback::Kind::AttributeChanged, plug.node()))
        invoke(cb, [&] {
            // The callback takes its plugs by non-const reference; fresh copies for each call keep
            // one callback's changes from reaching the next.
            MPlug a = plug;
            MPlug b = other;
            reinterpret_cast<MNodeMessage::MAttr2PlugFunction>(cb.function)(
                static_cast<MNodeMessage::AttributeMessage>(message), a, b, cb.clientData);
        });
    // A new value of a poly creator re-evaluates the meshes it feeds.
    if ((message & MNodeMessage::kAttributeSet) && !plug.isNull() && plug.node().hasFn(MFn::kPolyCreator))
        reevaluateMeshesFedBy(plug.node());
}

void fireEventCallbacks(const std::string& eventName)
{
    for (const Callback& cb : callbacksOf(Callback::Kind::Event))
        if (cb.eventName == eventName)
            invoke(cb, [&] { reinterpret_cast<MMessage::MBasicFunction>(cb.function)(cb.clientData); });
}

void fireSceneCallbacks(int message)
{
    for (const Callback& cb : callbacksOf(Callback::Kind::Scene))
        if (cb.sceneMessage == message)
            invoke(cb, [&] { reinterpret_cast<MMessage::MBasicFunction>(cb.function)(cb.clientData); });
}

namespace {

// Whether a node-added or node-removed callback listening for the type hears
// the node: every node for "dependNode", else nodes of the type and of the
// types built on it (those having its function set).
bool listensFor(const std::string& nodeType, const MObject& node)
{
    if (nodeType == "dependNode")
        return true;
    NodeData* data = nodeData(node);
    if (!data)
        return false;
    if (data->type->name == nodeType)
        return true;
    // "dagNode" and "shape" are answered from the type's flags, with no need for a registered type
    // of that name.
    if (nodeType == "dagNode")
        return data->type->dag;
    if (nodeType == "shape")
        return data->type->shape;
    // The two function sets left out are too broad to tell types apart: plug-in nodes of unrelated
    // types share kPluginDependNode, so a listener for one would hear them all.
    const std::shared_ptr<NodeType> type = findType(nodeType);
    return type && type->fn != MFn::kDependencyNode && type->fn != MFn::kPluginDependNode && node.hasFn(type->fn);
}

void fireNodeMessage(Callback::Kind kind, const MObject& node)
{
    for (const Callback& cb : callbacksOf(kind))
        if (listensFor(cb.nodeType, node))
            invoke(cb, [&] {
                MObject n = node;
                reinterpret_cast<MDGMessage::MNodeFunction>(cb.function)(n, cb.clientData);
            });
}

} // namespace

void fireNodeAdded(const MObject& node) { fireNodeMessage(Callback::Kind::NodeAdded, node); }

void fireNodeRemoved(const MObject& node) { fireNodeMessage(Callback::Kind::NodeRemoved, node); }

// The unit is read once under the lock, so all callbacks of a round get the frame in the same unit
// even if one of them changes the scene's unit.
void fireTimeChanged(double frame)
{
    int unit = 0;
    {
        Lock lock(scene().mutex);
        unit = scene().timeUnit;
    }
    for (const Callback& cb : callbacksOf(Callback::Kind::TimeChange))
        invoke(cb, [&] {
            MTime time(frame, static_cast<MTime::Unit>(unit));
            reinterpret_cast<MDGMessage::MTimeFunction>(cb.function)(time, cb.clientData);
        });
}

// Moves the scene's own clock, not the system's, and runs the timers that are due. Time passes for
// timers only through this call.
void advanceTimers(double seconds)
{
    double now = 0.0;
    {
        Scene& s = scene();
        Lock lock(s.mutex);
        // A negative step counts as zero, so the clock never runs backwards and elapsed times stay
        // at or above zero.
        s.clock += std::max(0.0, seconds);
        now = s.clock;
    }
    for (const Callback& cb : callbacksOf(Callback::Kind::Timer)) {
        // A timer due exactly now fires.
        if (cb.nextDue > now)
            continue;
        // A timer fires at most once per pump, however late it is.
        {
            Scene& s = scene();
            Lock lock(s.mutex);
            // An earlier timer in this round may have removed this one, hence the lookup; invoke()
            // then skips it as well.
            if (const auto c = s.callbacks.find(cb.id); c != s.callbacks.end()) {
                c->second.lastFired = now;
                // Rescheduled from now, not from the missed due time, so lost periods are not made
                // up. With a period of 0.5 set at clock 10, a pump to 11.7 fires once and the next
                // is due at 12.2. Done before the call, so a pump run inside the callback finds
                // the timer already rescheduled.
                c->second.nextDue = now + c->second.period;
            }
        }
        invoke(cb, [&] {
            // cb is the copy taken before rescheduling, so its lastFired is still the previous
            // firing: in the example above, the callback gets 1.7 elapsed and 10 as the last time.
            reinterpret_cast<MTimerMessage::MElapsedTimeFunction>(cb.function)(
                static_cast<float>(now - cb.lastFired), static_cast<float>(cb.lastFired), cb.clientData);
        });
    }
}

} // namespace tovra_host::detail

MStatus MMessage::removeCallback(MCallbackId id)
{
    checkMainThread("MMessage::removeCallback");
    Callback::Kind kind;
    {
        Scene& s = scene();
        Lock lock(s.mutex);
        const auto it = s.callbacks.find(id);
        // An unknown (or already removed) id is a failure the caller should see.
        if (it == s.callbacks.end())
            return MS::kFailure;
        // Copied out because the ledger call below needs the kind after the entry is erased.
        kind = it->second.kind;
        s.callbacksByKind[kind].erase(id);
        if (!it->second.node.isNull()) {
            const auto own = s.callbacksByNode.find(Access::record(it->second.node));
            if (own != s.callbacksByNode.end()) {
                own->second.erase(id);
                // A node's set goes with its last id, so the index holds no entries for nodes that
                // nobody listens to.
                if (own->second.empty())
                    s.callbacksByNode.erase(own);
            }
        }
        s.callbacks.erase(it);
    }
    ledgerRemove(kind == Callback::Kind::Timer ? LedgerEntry::Kind::Timer : LedgerEntry::Kind::Callback,
        functionName(kind), id);
    return MS::kSuccess;
}

// Goes on after a failure, so one stale id doesn't keep the rest registered. An id listed twice
// fails the second time and makes the whole result kFailure; an empty array succeeds.
MStatus MMessage::removeCallbacks(MCallbackIdArray& ids)
{
    MStatus result = MS::kSuccess;
    for (unsigned int i = 0; i < ids.length(); ++i)
        if (!removeCallback(ids[i]))
            result = MS::kFailure;
    return result;
}

// Zero with kFailure means that no callback is running on this thread.
MCallbackId MMessage::currentCallbackId(MStatus* status)
{
    if (status)
        *status = currentId ? MS::kSuccess : MS::kFailure;
    return currentId;
}

MCallbackId MNodeMessage::addAttributeChangedCallback(MObject& node, MAttr2PlugFunction function, void* clientData,
    MStatus* status)
{
    Callback cb;
    cb.kind = Callback::Kind::AttributeChanged;
    cb.node = node;
    // The pointer is stored untyped, and sendAttributeChanged() casts it back. The type there must
    // match this parameter's exactly; the compiler can't check it. The same holds for each
    // registration below and the place that calls it.
    cb.function = reinterpret_cast<void*>(function);
    cb.clientData = clientData;
    return add(std::move(cb), status);
}

// Called by setNodeName after the change: the node already has its new name, and the string passed
// is the previous one.
MCallbackId MNodeMessage::addNameChangedCallback(MObject& node, MNodeStringFunction function, void* clientData,
    MStatus* status)
{
    Callback cb;
    cb.kind = Callback::Kind::NameChanged;
    cb.node = node;
    cb.function = reinterpret_cast<void*>(function);
    cb.clientData = clientData;
    return add(std::move(cb), status);
}

MCallbackId MNodeMessage::addNodeDirtyPlugCallback(MObject& node, MNodePlugFunction function, void* clientData,
    MStatus* status)
{
    Callback cb;
    cb.kind = Callback::Kind::DirtyPlug;
    cb.node = node;
    cb.function = reinterpret_cast<void*>(function);
    cb.clientData = clientData;
    return add(std::move(cb), status);
}

// Runs at the start of removeNode, while the node still has its children, parents and connections.
MCallbackId MNodeMessage::addNodePreRemovalCallback(MObject& node, MNodeFunction function, void* clientData,
    MStatus* status)
{
    Callback cb;
    cb.kind = Callback::Kind::PreRemoval;
    cb.node = node;
    cb.function = reinterpret_cast<void*>(function);
    cb.clientData = clientData;
    return add(std::move(cb), status);
}

namespace {

bool isSceneMessage(MSceneMessage::Message message)
{
    switch (message) {
    case MSceneMessage::kSceneUpdate:
    case MSceneMessage::kBeforeNew:
    case MSceneMessage::kAfterNew:
    case MSceneMessage::kBeforeImport:
    case MSceneMessage::kAfterImport:
    case MSceneMessage::kBeforeOpen:
    case MSceneMessage::kAfterOpen:
    case MSceneMessage::kBeforeFileRead:
    case MSceneMessage::kAfterFileRead:
    case MSceneMessage::kBeforeExport:
    case MSceneMessage::kAfterExport:
    case MSceneMessage::kBeforeSave:
    case MSceneMessage::kAfterSave:
    case MSceneMessage::kBeforeReference:
    case MSceneMessage::kAfterReference:
    case MSceneMessage::kBeforeRemoveReference:
    case MSceneMessage::kAfterRemoveReference:
    case MSceneMessage::kBeforePluginLoad:
    case MSceneMessage::kAfterPluginLoad:
    case MSceneMessage::kBeforePluginUnload:
    case MSceneMessage::kAfterPluginUnload:
    case MSceneMessage::kMayaExiting: return true;
    case MSceneMessage::kLast: return false;
    }
    // Reached by a number cast to the enum that matches none of its values.
    return false;
}

// A node type a graph callback may listen for: a known type or one of the
// abstract kinds every node, DAG node or shape belongs to.
bool isListenableType(const std::string& nodeType)
{
    // The three abstract names are those listensFor() handles itself. A name added only here would
    // register but match no node through its special cases.
    return nodeType == "dependNode" || nodeType == "dagNode" || nodeType == "shape" || findType(nodeType) != nullptr;
}

// The callback's node stays null, so it is indexed by kind alone and the type is matched against
// each node at firing time.
MCallbackId addNodeMessage(Callback::Kind kind, MDGMessage::MNodeFunction function, const MString& nodeType,
    void* clientData, MStatus* status)
{
    if (!isListenableType(nodeType.asChar())) {
        if (status)
            *status = MS::kInvalidParameter;
        return 0;
    }
    Callback cb;
    cb.kind = kind;
    cb.nodeType = nodeType.asChar();
    cb.function = reinterpret_cast<void*>(function);
    cb.clientData = clientData;
    return add(std::move(cb), status);
}

} // namespace

MCallbackId MDGMessage::addNodeAddedCallback(MNodeFunction function, const MString& nodeType, void* clientData,
    MStatus* status)
{
    return addNodeMessage(Callback::Kind::NodeAdded, function, nodeType, clientData, status);
}

MCallbackId MDGMessage::addNodeRemovedCallback(MNodeFunction function, const MString& nodeType, void* clientData,
    MStatus* status)
{
    return addNodeMessage(Callback::Kind::NodeRemoved, function, nodeType, clientData, status);
}

MCallbackId MDGMessage::addTimeChangeCallback(MTimeFunction function, void* clientData, MStatus* status)
{
    Callback cb;
    cb.kind = Callback::Kind::TimeChange;
    cb.function = reinterpret_cast<void*>(function);
    cb.clientData = clientData;
    return add(std::move(cb), status);
}

MCallbackId MSceneMessage::addCallback(Message message, MMessage::MBasicFunction function, void* clientData,
    MStatus* status)
{
    if (!isSceneMessage(message)) {
        if (status)
            *status = MS::kInvalidParameter;
        return 0;
    }
    Callback cb;
    cb.kind = Callback::Kind::Scene;
    // Kept as the plain number that fireSceneCallbacks() compares with.
    cb.sceneMessage = message;
    cb.function = reinterpret_cast<void*>(function);
    cb.clientData = clientData;
    return add(std::move(cb), status);
}

MCallbackId MEventMessage::addEventCallback(const MString& eventName, MMessage::MBasicFunction function,
    void* clientData, MStatus* status)
{
    // Only an empty name is refused. Any other is accepted without checking that such an event
    // exists, and a misspelt one simply never matches in fireEventCallbacks().
    if (eventName.length() == 0) {
        if (status)
            *status = MS::kInvalidParameter;
        return 0;
    }
    Callback cb;
    cb.kind = Callback::Kind::Event;
    cb.eventName = eventName.asChar();
    cb.function = reinterpret_cast<void*>(function);
    cb.clientData = clientData;
    return add(std::move(cb), status);
}

MCallbackId MTimerMessage::addTimerCallback(float period, MElapsedTimeFunction function, void* clientData,
    MStatus* status)
{
    // Written as a negated comparison so that NaN is refused too; period <= 0 would let it
    // through. A zero period would be due again at every pump.
    if (!(period > 0.0f)) {
        if (status)
            *status = MS::kInvalidParameter;
        return 0;
    }
    Callback cb;
    cb.kind = Callback::Kind::Timer;
    // Only the period is set here; add() fills in lastFired and nextDue, since they depend on the
    // scene's clock, read under its lock.
    cb.period = period;
    cb.function = reinterpret_cast<void*>(function);
    cb.clientData = clientData;
    return add(std::move(cb), status);
}
