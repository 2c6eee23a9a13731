#pragma once
// Readers of a node's attribute and of a plug's numeric, colour and text
// data, as the exporter and the commands read them. Main thread only.
#include <maya/MColor.h>
#include <maya/MDagPath.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MObjectHandle.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

#include <ox/ds/vector.h>
#include <ox/math.h>
#include <ox/path.h>
#include <ox/string.h>
#include <ox/string_vector.h>

namespace ox::tovra_maya {

// Reads the node's attribute into value; on failure value keeps what it held.
template <typename T>
MStatus getPlugValue(MFnDependencyNode& node, MString attribute, T& value);
extern template MStatus getPlugValue<int>(MFnDependencyNode&, MString, int&);
extern template MStatus getPlugValue<bool>(MFnDependencyNode&, MString, bool&);
extern template MStatus getPlugValue<float>(MFnDependencyNode&, MString, float&);

// ---- readers from a plug ----
// Each writes its out-parameter only on success (components the data does not
// supply keep their value) and says so in the returned status.

// Two, three or four components from double or float numeric data; x, y come
// from any accepted kind, z and w only from kinds that have them.
MStatus getPlugVec2(MPlug plug, ox::math::VecT<2, double>& value);
MStatus getPlugVec3(MPlug plug, ox::math::VecT<3, double>& value);
MStatus getPlugVec4(MPlug plug, ox::math::VecT<4, double>& value);
// r, g and b; alpha is never written.
MStatus getPlugColor(MPlug plug, MColor& color);
MStatus getPlugString(MPlug plug, ox::String& text);

} // namespace ox::tovra_maya
