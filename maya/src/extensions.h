#pragma once
// The extension attributes that the plug-in adds to Maya's own node classes:
// exposure and lens settings on cameras, ray visibility on transforms, normal,
// subdivision and displacement settings on meshes, analytic primitives and
// clip planes on poly creators, intensity and shape settings on lights. Their
// long names all begin with "tovra" and are stored in Maya scene files, so
// names, kinds and defaults are fixed.
//
// The enum ids and labels of the extension enum attributes and the node types
// accepted by the extension message attributes live in static tables here
// (the scratch type record the factories get names no registered type, so the
// registry records nothing for them).

#include <maya/MStatus.h>

#include <ox/ds/vector.h>
#include <ox/string.h>

namespace ox::tovra_maya {

// Runs the five extenders in order; each failure is logged and reported and the
// next extender still runs. Failure when one or more failed.
MStatus extendMayaNodes();

// One named class each; success without adding anything when the class already
// carries its marker attribute (a reload within one Maya session).
MStatus extendCamera();
MStatus extendTransform();
MStatus extendMesh();
// Every class of the poly primitive table / supported light table; a class the
// host does not know is logged and skipped.
MStatus extendPrimitives();
MStatus extendLights();

// Copies of the lists stored under an extension attribute's long name; empty
// when the name has no entry.
ox::ds::Vector<ox::String> extensionEnumValues(const ox::String& name);
ox::ds::Vector<ox::String> extensionEnumLabels(const ox::String& name);
ox::ds::Vector<ox::String> concreteTypesOf(const ox::String& name);

bool hasExtensionEnumValues(const ox::String& name);
bool hasExtensionEnumLabels(const ox::String& name);
bool hasConcreteTypes(const ox::String& name);

} // namespace ox::tovra_maya
