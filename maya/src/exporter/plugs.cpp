// Readers of host plugs by attribute name, the colour rule and the node names
// (see plugs.h).

#include "src/exporter/plugs.h"
#include "src/plug_readers.h"

#include <maya/MFnNumericData.h>

#include <type_traits>

namespace ox::tovra_maya {

namespace {

// Reads host attributes by name into the caller's type, and turns host colours and node names into
// the form used for the SDK. plugValue picks its branch by type at compile time; whichever branch
// runs, the plug comes from namedPlug, and a null plug or a failed read ends in the fallback. The
// functions keep no state between calls, so their order does not matter.
constexpr const char* kUtilUnit = "maya/src/util";

// The colour rule shared with toRgba.
ox::math::RgbaT<double> normalised(ox::math::RgbaT<double> c)
{
    // The test is strictly above 1, so white at (1, 1, 1, 1) stays as it is, while (255, 51, 0,
    // 255) becomes (1, 0.2, 0, 1).
    if (c.r > 1.0 || c.g > 1.0 || c.b > 1.0 || c.a > 1.0) {
        constexpr double k = 1.0 / 255.0;
        c = {c.r * k, c.g * k, c.b * k, c.a * k};
    }
    return c;
}

// A plug of the node's attribute name; null when the node has none.
MPlug namedPlug(const MFnDependencyNode& node, const MString& name)
{
    // Asking first keeps a missing attribute an ordinary case: callers see a null plug and no
    // failed status to report.
    if (!node.hasAttribute(name))
        return MPlug();
    return node.findPlug(name, true);
}

template <typename T>
T scalarValue(const MFnDependencyNode& node, const MString& name, T fallback)
{
    const MPlug plug = namedPlug(node, name);
    if (plug.isNull())
        return fallback;
    T value = fallback;
    const MStatus status = plug.getValue(value);
    if (!status) {
        // Only a plug that exists gets this far, so the report means a failed read, not an absent
        // attribute.
        status.pAPIerror(kUtilUnit, __LINE__);
        return fallback;
    }
    return value;
}

} // namespace

template <typename T>
T plugValue(const MFnDependencyNode& node, const MString& name, T fallback)
{
    if constexpr (std::is_same_v<T, ox::math::VecT<2, double>>) {
        const MPlug plug = namedPlug(node, name);
        T value = fallback;
        if (plug.isNull() || !getPlugVec2(plug, value))
            return fallback;
        return value;
    } else if constexpr (std::is_same_v<T, MColor>) {
        const MPlug plug = namedPlug(node, name);
        if (plug.isNull())
            return fallback;
        // The colour is a compound, so it is fetched as a data object and unpacked as three
        // floats; it has no alpha of its own, hence the fixed 1.
        MObject data;
        if (!plug.getValue(data))
            return fallback;
        MStatus status;
        MFnNumericData fn(data, &status);
        float r = 0.0f, g = 0.0f, b = 0.0f;
        if (!status || !fn.getData(r, g, b))
            return fallback;
        return MColor(r, g, b, 1.0f);
    } else if constexpr (std::is_same_v<T, ox::math::RgbaT<double>>) {
        // The fallback takes the same route as a read value, so it is narrowed to float and scaled
        // by toRgba too: a fallback of (255, 0, 0, 255) comes back as (1, 0, 0, 1).
        const MColor narrowed(static_cast<float>(fallback.r), static_cast<float>(fallback.g),
                              static_cast<float>(fallback.b), static_cast<float>(fallback.a));
        return toRgba(plugValue<MColor>(node, name, narrowed));
    } else if constexpr (std::is_same_v<T, ox::String>) {
        const MPlug plug = namedPlug(node, name);
        ox::String value = fallback;
        if (plug.isNull() || !getPlugString(plug, value))
            return fallback;
        return value;
    } else {
        return scalarValue<T>(node, name, fallback);
    }
}

// The template's body is visible only in this unit, so a further type needs an instantiation here
// and its extern declaration in the header.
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
    return normalised({color.r, color.g, color.b, color.a});
}

ox::String toNodeName(const ox::String& name)
{
    // Only leading bars go; later ones stay, so "|ns:a|b" gives "ns_a|b".
    u64 start = 0;
    while (start < name.len() && name[start] == '|')
        ++start;
    return name.substring(start).replace(':', '_');
}

ox::String nodeName(MObjectHandle object, bool convert)
{
    if (!object.isValid())
        return ox::String();
    MStatus status;
    MFnDependencyNode fn(object.objectRef(), &status);
    if (!status)
        return ox::String();
    // This is the node's own name without its DAG parents, so nodes of the same name under
    // different parents give equal results.
    const ox::String name(fn.name().asUTF8());
    return convert ? toNodeName(name) : name;
}

ox::String nodeName(const MDagPath& path, bool convert)
{
    if (!path.isValid())
        return ox::String();
    return nodeName(MObjectHandle(path.node()), convert);
}

} // namespace ox::tovra_maya
