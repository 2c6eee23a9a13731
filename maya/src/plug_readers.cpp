// The plug readers (see plug_readers.h).

#include "src/plug_readers.h"

#include <maya/MFnNumericData.h>
#include <maya/MFnStringData.h>

namespace ox::tovra_maya {

// Reads Maya plug values into the caller's variables. Numbers and flags are found by attribute
// name and read directly, while vectors, colours and strings go through the plug's data object and
// a function set that must accept it. On failure the caller's value stays as it was; only the
// direct reader passes on Maya's own status, the others return plain kFailure and report nothing.
template <typename T>
MStatus getPlugValue(MFnDependencyNode& node, MString attribute, T& value)
{
    MStatus status;
    const MPlug plug = node.findPlug(attribute, true, &status);
    // A name the node does not have ends here without an error report; only a failed read of a
    // found plug is reported below.
    if (!status)
        return status;
    const T before = value;
    status = plug.getValue(value);
    if (!status) {
        value = before;
        status.pAPIerror(__FILE__, __LINE__);
    }
    return status;
}

// The template body is visible only in this source file, so a further value type needs its own
// line here or its callers will not link.
template MStatus getPlugValue<int>(MFnDependencyNode&, MString, int&);
template MStatus getPlugValue<bool>(MFnDependencyNode&, MString, bool&);
template MStatus getPlugValue<float>(MFnDependencyNode&, MString, float&);

namespace {

// Reads the numeric data of a plug into the first N components of v; the
// components the data lacks are left alone, and on failure v is as before.
template <int N>
MStatus readVector(const MPlug& plug, ox::math::VecT<N, double>& v)
{
    MObject data;
    if (!plug.getValue(data))
        return MS::kFailure;
    MStatus status;
    MFnNumericData fn(data, &status);
    if (!status)
        return MS::kFailure;
    const ox::math::VecT<N, double> before = v;
    double d[4] = {0.0, 0.0, 0.0, 0.0};
    for (int i = 0; i < N; ++i)
        d[i] = v[i];
    bool read = false;
    int supplied = 0;
    // Any numeric type without a case, such as a single number or integers, leaves read false and
    // ends in kFailure.
    switch (fn.numericType()) {
    case MFnNumericData::k2Double:
        read = fn.getData(d[0], d[1]) == MS::kSuccess;
        supplied = 2;
        break;
    case MFnNumericData::k3Double:
        read = fn.getData(d[0], d[1], d[2]) == MS::kSuccess;
        supplied = 3;
        break;
    case MFnNumericData::k4Double:
        read = fn.getData(d[0], d[1], d[2], d[3]) == MS::kSuccess;
        supplied = 4;
        break;
    // getData fills references of the stored type, so float data is read into floats and then
    // widened.
    case MFnNumericData::k2Float: {
        float x = 0.0f, y = 0.0f;
        read = fn.getData(x, y) == MS::kSuccess;
        d[0] = x;
        d[1] = y;
        supplied = 2;
        break;
    }
    case MFnNumericData::k3Float: {
        float x = 0.0f, y = 0.0f, z = 0.0f;
        read = fn.getData(x, y, z) == MS::kSuccess;
        d[0] = x;
        d[1] = y;
        d[2] = z;
        supplied = 3;
        break;
    }
    default:
        break;
    }
    if (!read) {
        v = before;
        return MS::kFailure;
    }
    // Bounded by both sizes: three floats (1, 2, 3) read into a vec4 of (0, 0, 0, 1) give (1, 2,
    // 3, 1), and three doubles read into a vec2 drop the third.
    for (int i = 0; i < N && i < supplied; ++i)
        v[i] = d[i];
    return MS::kSuccess;
}

} // namespace

MStatus getPlugVec2(MPlug plug, ox::math::VecT<2, double>& value) { return readVector<2>(plug, value); }
MStatus getPlugVec3(MPlug plug, ox::math::VecT<3, double>& value) { return readVector<3>(plug, value); }
MStatus getPlugVec4(MPlug plug, ox::math::VecT<4, double>& value) { return readVector<4>(plug, value); }

MStatus getPlugColor(MPlug plug, MColor& color)
{
    MObject data;
    if (!plug.getValue(data))
        return MS::kFailure;
    MStatus status;
    MFnNumericData fn(data, &status);
    if (!status)
        return MS::kFailure;
    // Reading into locals keeps the colour whole if getData fails; alpha is never written.
    float r = color.r, g = color.g, b = color.b;
    if (!fn.getData(r, g, b))
        return MS::kFailure;
    color.r = r;
    color.g = g;
    color.b = b;
    return MS::kSuccess;
}

MStatus getPlugString(MPlug plug, ox::String& text)
{
    MObject data;
    if (!plug.getValue(data))
        return MS::kFailure;
    MStatus status;
    MFnStringData fn(data, &status);
    if (!status)
        return MS::kFailure;
    const MString value = fn.string(&status);
    if (!status)
        return MS::kFailure;
    // asUTF8 points into value's own storage, so value has to live until the text is built.
    text = ox::String(value.asUTF8());
    return MS::kSuccess;
}

} // namespace ox::tovra_maya
