// The scene upgrade's moves of old attributes (see upgrade_moves.h).

#include "src/upgrade_moves.h"

#include <maya/MDGModifier.h>
#include <maya/MDataHandle.h>
#include <maya/MFnNumericData.h>
#include <maya/MPlug.h>

#include <cmath>

#include "src/connection_walkers.h"
#include "src/plug_readers.h"
#include "src/status.h"

namespace ox::tovra_maya {

namespace {

constexpr const char* kUnit = "maya/src/upgrade_moves";

// The plug that feeds oldPlug directly, or a null plug.
MPlug directSource(const MPlug& oldPlug)
{
    if (oldPlug.isNull() || !oldPlug.isConnected())
        return MPlug();
    ox::ds::Vector<MPlug> chain;
    appendSourcePlugs(oldPlug, chain);
    return chain.empty() ? MPlug() : chain[0];
}

bool differs(double a, double b, double tolerance) { return std::abs(a - b) >= tolerance; }

// Writes the target through its data handle, as compound numbers are
// written; false when the handle cannot be had.
template <typename Set>
bool writeThroughHandle(MPlug& target, Set set)
{
    MStatus status;
    MDataHandle handle = target.asMDataHandle(&status);
    if (reportFailure(status, kUnit, __LINE__))
        return false;
    set(handle);
    reportFailure(target.setMDataHandle(handle), kUnit, __LINE__);
    return true;
}

} // namespace

bool reconnectSourceTo(MPlug oldPlug, MFnDependencyNode& node, MString attribute)
{
    const MPlug target = networkedPlug(node, attribute);
    if (target.isNull())
        return false;
    const MPlug source = directSource(oldPlug);
    if (source.isNull())
        return false;
    MDGModifier modifier;
    reportFailure(modifier.connect(source, target), kUnit, __LINE__);
    reportFailure(modifier.doIt(), kUnit, __LINE__);
    return true;
}

bool copyPlugValueIfChanged(MPlug oldPlug, MFnDependencyNode& node, MString attribute, double defaultValue)
{
    MPlug target = networkedPlug(node, attribute);
    if (target.isNull())
        return false;
    float value = 0.0f;
    const MStatus status = oldPlug.getValue(value);
    if (!status) {
        value = 0.0f;
        status.pAPIerror(kUnit, __LINE__);
        return false;
    }
    if (!differs(static_cast<float>(defaultValue), value, 1e-5))
        return false;
    reportFailure(target.setValue(value), kUnit, __LINE__);
    return true;
}

bool copyPlugValueIfChanged(MPlug oldPlug, MFnDependencyNode& node, MString attribute, double defaultX,
    double defaultY, double defaultZ)
{
    MPlug target = networkedPlug(node, attribute);
    if (target.isNull())
        return false;
    MObject data;
    if (!oldPlug.getValue(data))
        return false;
    MStatus status;
    MFnNumericData numeric(data, &status);
    float v[3] = {0.0f, 0.0f, 0.0f};
    if (!status || !numeric.getData(v[0], v[1], v[2]))
        return false;
    const double defaults[3] = {defaultX, defaultY, defaultZ};
    bool changed = false;
    for (int i = 0; i < 3; ++i)
        changed = changed || differs(static_cast<float>(defaults[i]), v[i], 1e-5);
    if (!changed)
        return false;
    return writeThroughHandle(target, [&v](MDataHandle& handle) { handle.set3Float(v[0], v[1], v[2]); });
}

bool copyPlugValueIfChanged(MPlug oldPlug, MFnDependencyNode& node, MString attribute, double defaultX,
    double defaultY)
{
    MPlug target = networkedPlug(node, attribute);
    if (target.isNull())
        return false;
    ox::math::VecT<2, double> v(0.0, 0.0);
    if (!getPlugVec2(oldPlug, v))
        return false;
    if (!differs(defaultX, v[0], 1e-12) && !differs(defaultY, v[1], 1e-12))
        return false;
    return writeThroughHandle(target, [&v](MDataHandle& handle) {
        handle.set2Float(static_cast<float>(v[0]), static_cast<float>(v[1]));
    });
}

bool copyPlugValueIfChanged(MPlug oldPlug, MFnDependencyNode& node, MString attribute, MString defaultValue)
{
    MPlug target = networkedPlug(node, attribute);
    if (target.isNull())
        return false;
    ox::String text;
    if (!getPlugString(oldPlug, text))
        return false;
    const MString copied(text.buf());
    if (copied == defaultValue)
        return false;
    reportFailure(target.setValue(copied), kUnit, __LINE__);
    return true;
}

} // namespace ox::tovra_maya
