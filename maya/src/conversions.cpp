// The node layer's string conversions (see conversions.h).

#include "src/conversions.h"

#include <maya/MFnStringData.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MStatus.h>

namespace ox::tovra_maya {

// Carries text between the engine's strings and Maya's: one way through UTF-16, where a text
// without a buffer becomes an empty MString, the other by reading a string attribute as UTF-8.
MString toMString(ox::String text)
{
    const ox::String::Utf16 utf16 = text.toUtf16();
    if (!utf16.buf())
        return MString();
    return MString(reinterpret_cast<const char16_t*>(utf16.buf()));
}

ox::String getStringAttribute(MFnDependencyNode node, MString attributeName, ox::String fallback)
{
    MStatus status;
    const MPlug plug = node.findPlug(attributeName, true, &status);
    if (status != MS::kSuccess || plug.isNull())
        return fallback;
    // The string is fetched as a data object, which MFnStringData then unwraps.
    MObject data;
    if (plug.getValue(data) != MS::kSuccess)
        return fallback;
    return ox::String(MFnStringData(data).string().asUTF8());
}

} // namespace ox::tovra_maya
