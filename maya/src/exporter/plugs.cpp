// Plug readers and the translation of host attributes into SDK inputs.

#include "src/exporter/exporter.h"

namespace ox::tovra_maya {

MStatus getPlugVec2(MPlug, ox::math::VecT<2, double>&) { return MS::kNotImplemented; }
MStatus getPlugVec3(MPlug, ox::math::VecT<3, double>&) { return MS::kNotImplemented; }
MStatus getPlugVec4(MPlug, ox::math::VecT<4, double>&) { return MS::kNotImplemented; }
MStatus getPlugColor(MPlug, MColor&) { return MS::kNotImplemented; }
MStatus getPlugString(MPlug, ox::String&) { return MS::kNotImplemented; }

template <typename T>
T plugValue(const MFnDependencyNode&, const MString&, T fallback)
{
    return fallback;
}

template int plugValue<int>(const MFnDependencyNode&, const MString&, int);
template float plugValue<float>(const MFnDependencyNode&, const MString&, float);
template double plugValue<double>(const MFnDependencyNode&, const MString&, double);
template bool plugValue<bool>(const MFnDependencyNode&, const MString&, bool);
template ox::math::VecT<2, double> plugValue<ox::math::VecT<2, double>>(const MFnDependencyNode&, const MString&,
                                                                         ox::math::VecT<2, double>);
template MColor plugValue<MColor>(const MFnDependencyNode&, const MString&, MColor);
template ox::math::RgbaT<double> plugValue<ox::math::RgbaT<double>>(const MFnDependencyNode&, const MString&,
                                                                     ox::math::RgbaT<double>);
template ox::String plugValue<ox::String>(const MFnDependencyNode&, const MString&, ox::String);

ox::math::RgbaT<double> toRgba(const MColor& color)
{
    ox::math::RgbaT<double> c{color.r, color.g, color.b, color.a};
    if (c.r > 1.0 || c.g > 1.0 || c.b > 1.0 || c.a > 1.0) {
        constexpr double k = 1.0 / 255.0;
        c = {c.r * k, c.g * k, c.b * k, c.a * k};
    }
    return c;
}

ox::String plugName(const MPlug& plug)
{
    return ox::String(plug.partialName(false, false, false, false, false, true).asUTF8());
}

void appendSourcePlugs(const MPlug&, ox::ds::Vector<MPlug>&) {}

ox::String toNodeName(const ox::String& name)
{
    u64 start = 0;
    while (start < name.len() && name[start] == '|')
        ++start;
    return name.substring(start).replace(':', '_');
}

ox::String nodeName(MObjectHandle, bool) { return ox::String(); }
ox::String nodeName(const MDagPath&, bool) { return ox::String(); }

MStatus Exporter::exportAttribute(MPlug, ox::tovra_sdk::Input) { return MS::kNotImplemented; }
MStatus Exporter::exportXform(const MObject&, ox::tovra_sdk::Input) { return MS::kNotImplemented; }

} // namespace ox::tovra_maya
