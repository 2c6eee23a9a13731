// Cameras and lights: their function sets read and write the shapes' attributes.
#include "core/detail.h"
#include "scene/scene.h"

#include <maya/MFnAmbientLight.h>
#include <maya/MFnAreaLight.h>
#include <maya/MFnCamera.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnDirectionalLight.h>
#include <maya/MFnLight.h>
#include <maya/MFnNonAmbientLight.h>
#include <maya/MFnNonExtendedLight.h>
#include <maya/MFnPointLight.h>
#include <maya/MFnSpotLight.h>
#include <maya/MDagPathArray.h>
#include <maya/MPlug.h>

#include <cmath>

using namespace tovra_host::detail;

namespace {

// T comes from the fallback's type, so that literal picks the type the plug is read as: 35.0 reads
// a double, 1.0f a float, false a bool. The fallback is what a caller gets when the node or
// attribute is missing; it does not replace a stored value.
template <typename T>
T read(const MObject& node, const char* attribute, T fallback, MStatus* status)
{
    MStatus found;
    const MPlug plug = nodeData(node) ? MFnDependencyNode(node).findPlug(attribute, true, &found) : MPlug();
    // The node is tested again because found says nothing about the lookup if findPlug was never
    // called.
    if (!nodeData(node) || !found)
        return answer(status, MS::kInvalidParameter, fallback);
    // Starts as the fallback, so a getValue that fails without writing still returns something
    // defined, along with its error status.
    T value = fallback;
    const MStatus s = plug.getValue(value);
    return answer(status, s, value);
}

// T is deduced from the argument here, so the setter's parameter type decides which setValue
// overload runs. It should match the type the getter reads.
template <typename T>
MStatus write(const MObject& node, const char* attribute, T value)
{
    MStatus found;
    if (!nodeData(node))
        return MS::kInvalidParameter;
    MPlug plug = MFnDependencyNode(node).findPlug(attribute, true, &found);
    return found ? plug.setValue(value) : MStatus(MS::kInvalidParameter);
}

// Expects a compound attribute whose first three children are red, green and blue, in that order.
// With fewer children it gives a default MColor and kInvalidParameter. Alpha is not read and keeps
// MColor's default.
MColor readColor(const MObject& node, const char* attribute, MStatus* status)
{
    MStatus found;
    const MPlug plug = nodeData(node) ? MFnDependencyNode(node).findPlug(attribute, true, &found) : MPlug();
    if (!nodeData(node) || !found || plug.numChildren() < 3)
        return answer(status, MS::kInvalidParameter, MColor());
    MColor c;
    plug.child(0).getValue(c.r);
    plug.child(1).getValue(c.g);
    plug.child(2).getValue(c.b);
    return answer(status, MS::kSuccess, c);
}

MStatus writeColor(const MObject& node, const char* attribute, const MColor& c)
{
    MStatus found;
    if (!nodeData(node))
        return MS::kInvalidParameter;
    const MPlug plug = MFnDependencyNode(node).findPlug(attribute, true, &found);
    // Checked before the first setValue, so an attribute of the wrong shape is refused without
    // being partly written. Alpha has no child here and is not stored.
    if (!found || plug.numChildren() < 3)
        return MS::kInvalidParameter;
    MPlug r = plug.child(0), g = plug.child(1), b = plug.child(2);
    r.setValue(c.r);
    g.setValue(c.g);
    return b.setValue(c.b);
}

// Shared by the camera and light sets. The kind is tested first, so a refused object leaves the
// previous binding alone.
MStatus bindKind(MFnDagNode& fn, const MObject& object, MFn::Type kind)
{
    if (object.isNull() || !object.hasFn(kind))
        return MS::kInvalidParameter;
    // The qualified name switches off virtual dispatch. A plain fn.setObject could land in the
    // derived override that called this function, and recurse without end.
    return fn.MFnDagNode::setObject(object);
}

} // namespace

// --- MFnCamera ------------------------------------------------------------------------------------

MFnCamera::MFnCamera(const MObject& object, MStatus* status)
{
    const MStatus s = setObject(object);
    if (status)
        *status = s;
}
// Binding by path names one placement of the camera, which matters to the world-space queries
// further down when the shape is instanced.
MFnCamera::MFnCamera(const MDagPath& path, MStatus* status)
{
    const MStatus s = setObject(path);
    if (status)
        *status = s;
}
MFn::Type MFnCamera::type() const { return MFn::kCamera; }
MStatus MFnCamera::setObject(const MObject& object) { return bindKind(*this, object, MFn::kCamera); }
MStatus MFnCamera::setObject(const MDagPath& path)
{
    return path.hasFn(MFn::kCamera) ? MFnDagNode::setObject(path) : MStatus(MS::kInvalidParameter);
}

// On success the function set is bound to the new camera, so setters can be called straight away.
// On failure the earlier binding stays and status carries the creation error.
MObject MFnCamera::create(const MObject& parent, MStatus* status)
{
    MStatus made;
    MObject node = createNodeOfType("camera", std::string(), parent, &made);
    if (made)
        setObject(node);
    return answer(status, made, node);
}

// The camera getters and setters below each go to one named attribute. A number in a getter is the
// value returned when the read fails, so check status to tell it from a real one.
double MFnCamera::focalLength(MStatus* status) const { return read(m_object, "focalLength", 35.0, status); }
MStatus MFnCamera::setFocalLength(double v) { return write(m_object, "focalLength", v); }
bool MFnCamera::isOrtho(MStatus* status) const { return read(m_object, "orthographic", false, status); }
MStatus MFnCamera::setIsOrtho(bool orthoState, double)
{
    return write(m_object, "orthographic", orthoState);
}
double MFnCamera::orthoWidth(MStatus* status) const { return read(m_object, "orthographicWidth", 30.0, status); }
MStatus MFnCamera::setOrthoWidth(double v) { return write(m_object, "orthographicWidth", v); }
MFnCamera::FilmFit MFnCamera::filmFit(MStatus* status) const
{
    // The explicit short is needed because the literal 0 would make T an int.
    const short fit = read<short>(m_object, "filmFit", 0, status);
    // Casting is limited to 0 to 3, the values FilmFit names; a stored 7, for example, comes back
    // as kInvalid while status still reports a successful read.
    return fit >= 0 && fit <= 3 ? static_cast<FilmFit>(fit) : kInvalid;
}
MStatus MFnCamera::setFilmFit(FilmFit fit)
{
    // Rejects values outside the fill to overscan range before the attribute is touched, which
    // keeps a later filmFit() within the named values.
    if (fit < kFillFilmFit || fit > kOverscanFilmFit)
        return MS::kInvalidParameter;
    return write(m_object, "filmFit", static_cast<short>(fit));
}
double MFnCamera::horizontalFilmAperture(MStatus* status) const
{
    return read(m_object, "horizontalFilmAperture", 1.41732, status);
}
MStatus MFnCamera::setHorizontalFilmAperture(double v) { return write(m_object, "horizontalFilmAperture", v); }
double MFnCamera::verticalFilmAperture(MStatus* status) const
{
    return read(m_object, "verticalFilmAperture", 0.94488, status);
}
MStatus MFnCamera::setVerticalFilmAperture(double v) { return write(m_object, "verticalFilmAperture", v); }
double MFnCamera::horizontalFilmOffset(MStatus* status) const { return read(m_object, "horizontalFilmOffset", 0.0, status); }
MStatus MFnCamera::setHorizontalFilmOffset(double v) { return write(m_object, "horizontalFilmOffset", v); }
double MFnCamera::verticalFilmOffset(MStatus* status) const { return read(m_object, "verticalFilmOffset", 0.0, status); }
MStatus MFnCamera::setVerticalFilmOffset(double v) { return write(m_object, "verticalFilmOffset", v); }
// The attribute is spelled nearClipPlane, unlike the method; the far plane follows the same
// pattern. The string must match the node's attribute or the lookup fails.
double MFnCamera::nearClippingPlane(MStatus* status) const { return read(m_object, "nearClipPlane", 0.1, status); }
MStatus MFnCamera::setNearClippingPlane(double v) { return write(m_object, "nearClipPlane", v); }
double MFnCamera::farClippingPlane(MStatus* status) const { return read(m_object, "farClipPlane", 10000.0, status); }
MStatus MFnCamera::setFarClippingPlane(double v) { return write(m_object, "farClipPlane", v); }
double MFnCamera::cameraScale(MStatus* status) const { return read(m_object, "cameraScale", 1.0, status); }
MStatus MFnCamera::setCameraScale(double v) { return write(m_object, "cameraScale", v); }
double MFnCamera::centerOfInterest(MStatus* status) const { return read(m_object, "centerOfInterest", 5.0, status); }
double MFnCamera::fStop(MStatus* status) const { return read(m_object, "fStop", 5.6, status); }
double MFnCamera::focusDistance(MStatus* status) const { return read(m_object, "focusDistance", 5.0, status); }
bool MFnCamera::isDepthOfField(MStatus* status) const { return read(m_object, "depthOfField", false, status); }

double MFnCamera::horizontalFieldOfView(MStatus* status) const
{
    MStatus s;
    // Apertures are in inches and the focal length in millimetres, hence the factor 25.4. With
    // 1.41732 inches, about 36 mm, and a focal length of 35, the angle is 2 * atan(36 / 70), about
    // 0.95 radians or 54.4 degrees.
    const double aperture = horizontalFilmAperture(&s) * 25.4;
    const double focal = focalLength(&s);
    return answer(status, s, focal > 0.0 ? 2.0 * std::atan(aperture / (2.0 * focal)) : 0.0);
}

double MFnCamera::verticalFieldOfView(MStatus* status) const
{
    MStatus s;
    const double aperture = verticalFilmAperture(&s) * 25.4;
    const double focal = focalLength(&s);
    // Same formula on the film's height: 0.94488 inches is about 24 mm, so a focal length of 35
    // gives about 0.66 radians or 37.8 degrees. A focal length of zero or less gives 0 rather than
    // a division by zero.
    return answer(status, s, focal > 0.0 ? 2.0 * std::atan(aperture / (2.0 * focal)) : 0.0);
}

double MFnCamera::aspectRatio(MStatus* status) const
{
    MStatus s;
    const double w = horizontalFilmAperture(&s);
    const double h = verticalFilmAperture(&s);
    // Width over height of the film, not of the rendered image: 1.41732 / 0.94488 is 1.5. A height
    // of zero or less gives 0.
    return answer(status, s, h > 0.0 ? w / h : 0.0);
}

namespace {

// A camera's placement: its own space looks down -Z with +Y up.
MVector placed(const MDagPath& path, MSpace::Space space, const MVector& local, bool point)
{
    // Spaces other than kWorld get the local vector unchanged, and so does a world query whose
    // path is not valid.
    if (space != MSpace::kWorld || !path.isValid())
        return local;
    const MMatrix m = path.inclusiveMatrix();
    // Vectors are rows multiplied from the left, so the translation sits in row 3. The weight w
    // lets it in for a point and keeps it out for a direction: with a pure move of (0, 5, 10), the
    // eye lands at (0, 5, 10) while a view along (0, 0, -1) stays as it is.
    const double w = point ? 1.0 : 0.0;
    return MVector(local.x * m(0, 0) + local.y * m(1, 0) + local.z * m(2, 0) + w * m(3, 0),
        local.x * m(0, 1) + local.y * m(1, 1) + local.z * m(2, 1) + w * m(3, 1),
        local.x * m(0, 2) + local.y * m(1, 2) + local.z * m(2, 2) + w * m(3, 2));
}

} // namespace

// The eye is the origin of the camera's own space, so in world space the result is the translation
// row of the inclusive matrix.
MPoint MFnCamera::eyePoint(MSpace::Space space, MStatus* status) const
{
    if (!nodeData(m_object))
        return answer(status, MS::kInvalidParameter, MPoint());
    return answer(status, MS::kSuccess, MPoint(placed(dagPath(), space, MVector(0.0, 0.0, 0.0), true)));
}

MVector MFnCamera::viewDirection(MSpace::Space space, MStatus* status) const
{
    if (!nodeData(m_object))
        return answer(status, MS::kInvalidParameter, MVector());
    // Normalised because scale in the matrix would otherwise change the length: under a uniform
    // scale of 2, (0, 0, -1) comes out as (0, 0, -2) before normal().
    return answer(status, MS::kSuccess, placed(dagPath(), space, MVector(0.0, 0.0, -1.0), false).normal());
}

MVector MFnCamera::upDirection(MSpace::Space space, MStatus* status) const
{
    if (!nodeData(m_object))
        return answer(status, MS::kInvalidParameter, MVector());
    return answer(status, MS::kSuccess, placed(dagPath(), space, MVector(0.0, 1.0, 0.0), false).normal());
}

// Completes the camera's axes with local +X, which is the view direction crossed with the up
// direction: (0, 0, -1) x (0, 1, 0) = (1, 0, 0).
MVector MFnCamera::rightDirection(MSpace::Space space, MStatus* status) const
{
    if (!nodeData(m_object))
        return answer(status, MS::kInvalidParameter, MVector());
    return answer(status, MS::kSuccess, placed(dagPath(), space, MVector(1.0, 0.0, 0.0), false).normal());
}

// --- MFnLight -------------------------------------------------------------------------------------

MFnLight::MFnLight(const MObject& object, MStatus* status)
{
    const MStatus s = setObject(object);
    if (status)
        *status = s;
}
MFnLight::MFnLight(const MDagPath& path, MStatus* status)
{
    const MStatus s = setObject(path);
    if (status)
        *status = s;
}
MFn::Type MFnLight::type() const { return MFn::kLight; }
MStatus MFnLight::setObject(const MObject& object) { return bindLight(object, MFn::kLight); }
// type() is virtual, so on a more specific light set this tests that set's kind and not just
// kLight. The kind test comes first; a path of the wrong kind never reaches MFnDagNode::setObject.
MStatus MFnLight::setObject(const MDagPath& path)
{
    const MStatus s = bindLight(path.node(), type());
    return s ? MFnDagNode::setObject(path) : s;
}
// Gives the light classes one way to bind with a kind of their choosing, whatever type() answers.
MStatus MFnLight::bindLight(const MObject& object, MFn::Type kind) { return bindKind(*this, object, kind); }

MColor MFnLight::color(MStatus* status) const { return readColor(m_object, "color", status); }
MStatus MFnLight::setColor(const MColor& c) { return writeColor(m_object, "color", c); }
// The f suffix matters: 1.0 would make read fetch a double and not match the float that
// setIntensity writes.
float MFnLight::intensity(MStatus* status) const { return read(m_object, "intensity", 1.0f, status); }
MStatus MFnLight::setIntensity(float v) { return write(m_object, "intensity", v); }
// Answered from the node's kind and not from an attribute: true when the bound object supports
// kAmbientLight. The diffuse and specular flags below are stored attributes.
bool MFnLight::lightAmbient(MStatus* status) const
{
    return answer(status, nodeData(m_object) ? MS::kSuccess : MS::kInvalidParameter, m_object.hasFn(MFn::kAmbientLight));
}
bool MFnLight::lightDiffuse(MStatus* status) const { return read(m_object, "emitDiffuse", true, status); }
MStatus MFnLight::setLightDiffuse(bool v) { return write(m_object, "emitDiffuse", v); }
bool MFnLight::lightSpecular(MStatus* status) const { return read(m_object, "emitSpecular", true, status); }
MStatus MFnLight::setLightSpecular(bool v) { return write(m_object, "emitSpecular", v); }
MColor MFnLight::shadowColor(MStatus* status) const { return readColor(m_object, "shadowColor", status); }
MStatus MFnLight::setShadowColor(const MColor& c) { return writeColor(m_object, "shadowColor", c); }
bool MFnLight::useRayTraceShadows(MStatus* status) const { return read(m_object, "useRayTraceShadows", false, status); }
MStatus MFnLight::setUseRayTraceShadows(bool v) { return write(m_object, "useRayTraceShadows", v); }

// Lights shine along their local -Z. The instance index matters in world space only, where it
// picks one of the paths to the shape; other spaces return (0, 0, -1) without looking at it.
MFloatVector MFnLight::lightDirection(int instance, MSpace::Space space, MStatus* status) const
{
    if (!nodeData(m_object))
        return answer(status, MS::kInvalidParameter, MFloatVector());
    MVector d(0.0, 0.0, -1.0);
    if (space == MSpace::kWorld) {
        MDagPathArray paths;
        MDagPath::getAllPathsTo(m_object, paths);
        // Valid indices run from 0 to the number of paths minus one, so a light placed once
        // accepts only 0.
        if (instance < 0 || static_cast<unsigned int>(instance) >= paths.length())
            return answer(status, MS::kInvalidParameter, MFloatVector());
        const MMatrix m = paths[static_cast<unsigned int>(instance)].inclusiveMatrix();
        // Negating row 2 of the matrix is the same as transforming (0, 0, -1) as a direction. A
        // light turned -90 degrees about X has (0, 1, 0) in that row and so points along (0, -1,
        // 0), straight down.
        d = MVector(-m(2, 0), -m(2, 1), -m(2, 2)).normal();
    }
    return answer(status, MS::kSuccess,
        MFloatVector(static_cast<float>(d.x), static_cast<float>(d.y), static_cast<float>(d.z)));
}

// --- MFnNonAmbientLight ---------------------------------------------------------------------------------

MFnNonAmbientLight::MFnNonAmbientLight(const MObject& object, MStatus* status)
{
    const MStatus s = setObject(object);
    if (status)
        *status = s;
}
MFnNonAmbientLight::MFnNonAmbientLight(const MDagPath& path, MStatus* status)
{
    // The node must pass the kind test before the path is bound. Status reports that test, and on
    // failure the set stays unbound.
    const MStatus s = bindLight(path.node(), MFn::kNonAmbientLight);
    if (s)
        MFnDagNode::setObject(path);
    if (status)
        *status = s;
}
MFn::Type MFnNonAmbientLight::type() const { return MFn::kNonAmbientLight; }
MStatus MFnNonAmbientLight::setObject(const MObject& object) { return bindLight(object, MFn::kNonAmbientLight); }
// Read as short, to match what setDecayRate writes; a bare 0 would deduce int.
short MFnNonAmbientLight::decayRate(MStatus* status) const { return read<short>(m_object, "decayRate", 0, status); }
MStatus MFnNonAmbientLight::setDecayRate(short v) { return write(m_object, "decayRate", v); }

// --- MFnNonExtendedLight ---------------------------------------------------------------------------------

MFnNonExtendedLight::MFnNonExtendedLight(const MObject& object, MStatus* status)
{
    const MStatus s = setObject(object);
    if (status)
        *status = s;
}
MFnNonExtendedLight::MFnNonExtendedLight(const MDagPath& path, MStatus* status)
{
    const MStatus s = bindLight(path.node(), MFn::kNonExtendedLight);
    if (s)
        MFnDagNode::setObject(path);
    if (status)
        *status = s;
}
MFn::Type MFnNonExtendedLight::type() const { return MFn::kNonExtendedLight; }
MStatus MFnNonExtendedLight::setObject(const MObject& object) { return bindLight(object, MFn::kNonExtendedLight); }
// Stored under lightRadius, not under the method's name. The getter and the setter must keep the
// same string.
float MFnNonExtendedLight::shadowRadius(MStatus* status) const { return read(m_object, "lightRadius", 0.0f, status); }
MStatus MFnNonExtendedLight::setShadowRadius(float v) { return write(m_object, "lightRadius", v); }

// --- MFnPointLight ---------------------------------------------------------------------------------

MFnPointLight::MFnPointLight(const MObject& object, MStatus* status)
{
    const MStatus s = setObject(object);
    if (status)
        *status = s;
}
MFnPointLight::MFnPointLight(const MDagPath& path, MStatus* status)
{
    // bindLight is given kPointLight outright, so a path to another kind of light is refused even
    // though it would satisfy kLight.
    const MStatus s = bindLight(path.node(), MFn::kPointLight);
    if (s)
        MFnDagNode::setObject(path);
    if (status)
        *status = s;
}
MFn::Type MFnPointLight::type() const { return MFn::kPointLight; }
MStatus MFnPointLight::setObject(const MObject& object) { return bindLight(object, MFn::kPointLight); }

// --- MFnAreaLight ---------------------------------------------------------------------------------

MFnAreaLight::MFnAreaLight(const MObject& object, MStatus* status)
{
    const MStatus s = setObject(object);
    if (status)
        *status = s;
}
MFnAreaLight::MFnAreaLight(const MDagPath& path, MStatus* status)
{
    // The node is bound first to check its kind, then the path is bound over it so that the set
    // also knows which placement was meant.
    const MStatus s = bindLight(path.node(), MFn::kAreaLight);
    if (s)
        MFnDagNode::setObject(path);
    if (status)
        *status = s;
}
MFn::Type MFnAreaLight::type() const { return MFn::kAreaLight; }
MStatus MFnAreaLight::setObject(const MObject& object) { return bindLight(object, MFn::kAreaLight); }

// --- MFnDirectionalLight ---------------------------------------------------------------------------------

MFnDirectionalLight::MFnDirectionalLight(const MObject& object, MStatus* status)
{
    const MStatus s = setObject(object);
    if (status)
        *status = s;
}
MFnDirectionalLight::MFnDirectionalLight(const MDagPath& path, MStatus* status)
{
    const MStatus s = bindLight(path.node(), MFn::kDirectionalLight);
    if (s)
        MFnDagNode::setObject(path);
    if (status)
        *status = s;
}
MFn::Type MFnDirectionalLight::type() const { return MFn::kDirectionalLight; }
MStatus MFnDirectionalLight::setObject(const MObject& object) { return bindLight(object, MFn::kDirectionalLight); }
// Uses the attribute lightAngle. The directional light has an angle where the non-extended lights
// have a radius, so the two shadow settings are separate attributes.
float MFnDirectionalLight::shadowAngle(MStatus* status) const { return read(m_object, "lightAngle", 0.0f, status); }
MStatus MFnDirectionalLight::setShadowAngle(float v) { return write(m_object, "lightAngle", v); }

// --- MFnSpotLight ---------------------------------------------------------------------------------

MFnSpotLight::MFnSpotLight(const MObject& object, MStatus* status)
{
    const MStatus s = setObject(object);
    if (status)
        *status = s;
}
MFnSpotLight::MFnSpotLight(const MDagPath& path, MStatus* status)
{
    const MStatus s = bindLight(path.node(), MFn::kSpotLight);
    if (s)
        MFnDagNode::setObject(path);
    if (status)
        *status = s;
}
MFn::Type MFnSpotLight::type() const { return MFn::kSpotLight; }
MStatus MFnSpotLight::setObject(const MObject& object) { return bindLight(object, MFn::kSpotLight); }
// Angles pass through in radians, without conversion in either direction. The fallback 0.698... is
// 40 degrees.
double MFnSpotLight::coneAngle(MStatus* status) const { return read(m_object, "coneAngle", 0.6981317007977318, status); }
MStatus MFnSpotLight::setConeAngle(double v) { return write(m_object, "coneAngle", v); }
double MFnSpotLight::penumbraAngle(MStatus* status) const { return read(m_object, "penumbraAngle", 0.0, status); }
MStatus MFnSpotLight::setPenumbraAngle(double v) { return write(m_object, "penumbraAngle", v); }
// The attribute is written dropoff, with no capital, unlike the method name.
double MFnSpotLight::dropOff(MStatus* status) const { return read(m_object, "dropoff", 0.0, status); }
MStatus MFnSpotLight::setDropOff(double v) { return write(m_object, "dropoff", v); }

// --- MFnAmbientLight ---------------------------------------------------------------------------------

MFnAmbientLight::MFnAmbientLight(const MObject& object, MStatus* status)
{
    const MStatus s = setObject(object);
    if (status)
        *status = s;
}
MFnAmbientLight::MFnAmbientLight(const MDagPath& path, MStatus* status)
{
    const MStatus s = bindLight(path.node(), MFn::kAmbientLight);
    if (s)
        MFnDagNode::setObject(path);
    if (status)
        *status = s;
}
MFn::Type MFnAmbientLight::type() const { return MFn::kAmbientLight; }
// Tests kAmbientLight, so other kinds of light are refused and the earlier binding is kept.
MStatus MFnAmbientLight::setObject(const MObject& object) { return bindLight(object, MFn::kAmbientLight); }
// The fallback is a float literal so that the read type agrees with the float setAmbientShade
// writes.
float MFnAmbientLight::ambientShade(MStatus* status) const { return read(m_object, "ambientShade", 0.45f, status); }
MStatus MFnAmbientLight::setAmbientShade(float v) { return write(m_object, "ambientShade", v); }
