// The exporter's interactive updates (see exporter.h): each recorded change
// of the host scene turned into the export that brings the live scene level
// with it.

#include "src/events.h"
#include "src/exporter/exporter.h"

namespace ox::tovra_maya {

MStatus Exporter::updateAttribute(const AttributeChange&) { return MS::kFailure; }

MStatus Exporter::connect(const AttributeChange&) { return MS::kFailure; }

MStatus Exporter::disconnect(const AttributeChange&) { return MS::kFailure; }

MStatus Exporter::updateSetMembers(MObjectHandle) { return MS::kFailure; }

MStatus Exporter::updateShape(MObjectHandle) { return MS::kFailure; }

MStatus Exporter::updateObject(MObjectHandle) { return MS::kFailure; }

} // namespace ox::tovra_maya
