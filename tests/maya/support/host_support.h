#pragma once
// What the host layer's tests need of the stand-in host: whether it has the
// behaviour of attributes and nodes yet, and the registration of node types
// the way the plug-in entry registers them.

#include <maya/MFnNumericAttribute.h>
#include <maya/MFnPlugin.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypeId.h>
#include <maya/MTypes.h>

#include <set>
#include <string>

namespace test_support {

// True when the stand-in creates attributes (its behaviour is in place);
// tests that need attributes, plugs and connections skip otherwise.
inline bool hostHasAttributes()
{
    static const bool has = [] {
        MStatus status;
        MFnNumericAttribute fn;
        fn.create(MString("probe"), MString("probe"), MFnNumericData::kFloat, 0.0, &status);
        return status == MS::kSuccess;
    }();
    return has;
}

// Registers a node type once per process, as the plug-in entry does; the
// host runs the initializer during the call. Without host behaviour the
// initializer is run directly (its attribute calls fail and are reported),
// so what it records outside the host can still be checked.
inline MStatus defineOnce(const char* typeName, const MTypeId& typeId, MCreatorFunction creator,
    MInitializeFunction initializer)
{
    static std::set<std::string> defined;
    if (!defined.insert(typeName).second)
        return MS::kSuccess;
    if (!hostHasAttributes())
        return initializer();
    MFnPlugin plugin(MObject(), "Tovra tests", "1.0");
    return plugin.registerNode(MString(typeName), typeId, creator, initializer);
}

} // namespace test_support
