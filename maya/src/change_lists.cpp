#include "src/change_lists.h"

#include <maya/MFn.h>

#include <atomic>

namespace ox::tovra_maya {

// Both ends hear of a member joining an engine or a shader feeding one, and
// the engine, itself watched, may hear first: its report names the member or
// the shader as the other end.
MObjectHandle shadingEngineOf(const AttributeChange& change)
{
    for (const MObjectHandle& end : {change.otherNode, change.node})
        if (end.isValid() && end.object().hasFn(MFn::kShadingEngine))
            return end;
    return MObjectHandle();
}

namespace {

std::atomic<const ChangeListener*> g_listener{nullptr};

} // namespace

void setChangeListener(const ChangeListener* listener) { g_listener.store(listener); }

const ChangeListener* changeListener() { return g_listener.load(); }

bool changeListenerActive()
{
    const ChangeListener* listener = changeListener();
    return listener != nullptr && listener->isActive();
}

} // namespace ox::tovra_maya
