// Cameras and lights: their function sets over the shapes' attributes.
#include "detail.h"
#include "scene.h"

#include <maya/MFnAmbientLight.h>
#include <maya/MFnAreaLight.h>
#include <maya/MFnCamera.h>
#include <maya/MFnDirectionalLight.h>
#include <maya/MFnLight.h>
#include <maya/MFnNonAmbientLight.h>
#include <maya/MFnNonExtendedLight.h>
#include <maya/MFnPointLight.h>
#include <maya/MFnSpotLight.h>

using namespace tovra_host::detail;

namespace {

// Shared answer of the getters below: a default-made value, with kNotImplemented as the status.
// Numbers come back as 0 and booleans as false, which can pass for real settings, so only the
// status tells a caller that nothing was read. A caller that passes no status pointer cannot tell.
template <typename T>
T none(MStatus* status, T value = T())
{
    if (status)
        *status = MS::kNotImplemented;
    return value;
}

} // namespace

// --- MFnCamera ---

MFnCamera::MFnCamera(const MObject& object, MStatus* status)
{
    // A constructor has no return value, so the outcome of binding leaves through the optional
    // pointer; with a null pointer it is dropped. The same pattern serves every function set
    // below.
    const MStatus s = setObject(object);
    if (status)
        *status = s;
}
MFnCamera::MFnCamera(const MDagPath& path, MStatus* status)
{
    // Calls the base version by name, which binds the path straight through MFnDagNode. A path
    // picks out one instance of a shape, which an object alone does not.
    const MStatus s = MFnDagNode::setObject(path);
    if (status)
        *status = s;
}
// Names the function set itself, not the node bound to it, so the answer is the same before and
// after setObject.
MFn::Type MFnCamera::type() const { return MFn::kCamera; }
MStatus MFnCamera::setObject(const MObject& object) { return MFnDagNode::setObject(object); }
MStatus MFnCamera::setObject(const MDagPath& path) { return MFnDagNode::setObject(path); }
// Adds no node to the scene: the result is a null MObject, and the parent argument is not used.
MObject MFnCamera::create(const MObject&, MStatus* status) { return none<MObject>(status); }
double MFnCamera::focalLength(MStatus* status) const { return none<double>(status); }
// Like the other setters in this section, it ignores its argument and leaves the camera as it was,
// so a value that is set and then read back does not survive.
MStatus MFnCamera::setFocalLength(double) { return MS::kNotImplemented; }
// False here does not mean a perspective camera; it is the default that goes with kNotImplemented.
bool MFnCamera::isOrtho(MStatus* status) const { return none<bool>(status); }
MStatus MFnCamera::setIsOrtho(bool, double) { return MS::kNotImplemented; }
double MFnCamera::orthoWidth(MStatus* status) const { return none<double>(status); }
MStatus MFnCamera::setOrthoWidth(double) { return MS::kNotImplemented; }
// The default is the enumerator with value 0, whichever that is, and not a fit chosen for the
// camera.
MFnCamera::FilmFit MFnCamera::filmFit(MStatus* status) const { return none<FilmFit>(status); }
MStatus MFnCamera::setFilmFit(FilmFit) { return MS::kNotImplemented; }
double MFnCamera::horizontalFilmAperture(MStatus* status) const { return none<double>(status); }
MStatus MFnCamera::setHorizontalFilmAperture(double) { return MS::kNotImplemented; }
double MFnCamera::verticalFilmAperture(MStatus* status) const { return none<double>(status); }
MStatus MFnCamera::setVerticalFilmAperture(double) { return MS::kNotImplemented; }
double MFnCamera::horizontalFilmOffset(MStatus* status) const { return none<double>(status); }
MStatus MFnCamera::setHorizontalFilmOffset(double) { return MS::kNotImplemented; }
double MFnCamera::verticalFilmOffset(MStatus* status) const { return none<double>(status); }
MStatus MFnCamera::setVerticalFilmOffset(double) { return MS::kNotImplemented; }
// Both clipping planes read as 0, so a projection built from them without a look at the status
// would have no depth range.
double MFnCamera::nearClippingPlane(MStatus* status) const { return none<double>(status); }
MStatus MFnCamera::setNearClippingPlane(double) { return MS::kNotImplemented; }
double MFnCamera::farClippingPlane(MStatus* status) const { return none<double>(status); }
MStatus MFnCamera::setFarClippingPlane(double) { return MS::kNotImplemented; }
double MFnCamera::cameraScale(MStatus* status) const { return none<double>(status); }
MStatus MFnCamera::setCameraScale(double) { return MS::kNotImplemented; }
double MFnCamera::centerOfInterest(MStatus* status) const { return none<double>(status); }
double MFnCamera::fStop(MStatus* status) const { return none<double>(status); }
double MFnCamera::focusDistance(MStatus* status) const { return none<double>(status); }
bool MFnCamera::isDepthOfField(MStatus* status) const { return none<bool>(status); }
double MFnCamera::horizontalFieldOfView(MStatus* status) const { return none<double>(status); }
double MFnCamera::verticalFieldOfView(MStatus* status) const { return none<double>(status); }
// Reads as 0.0, so check the status before dividing by it.
double MFnCamera::aspectRatio(MStatus* status) const { return none<double>(status); }
MPoint MFnCamera::eyePoint(MSpace::Space, MStatus* status) const { return none<MPoint>(status); }
// The three direction getters return a zero-length vector, which has no direction and cannot be
// normalized into one. The space argument plays no part.
MVector MFnCamera::viewDirection(MSpace::Space, MStatus* status) const { return none<MVector>(status); }
MVector MFnCamera::upDirection(MSpace::Space, MStatus* status) const { return none<MVector>(status); }
MVector MFnCamera::rightDirection(MSpace::Space, MStatus* status) const { return none<MVector>(status); }

// --- MFnLight ---

MFnLight::MFnLight(const MObject& object, MStatus* status)
{
    // Inside a constructor a virtual call goes no further down than the class being built, so this
    // reaches MFnLight's own setObject. The constructors of the derived lights do not pass their
    // object up here; each binds it once, itself.
    const MStatus s = setObject(object);
    if (status)
        *status = s;
}
MFnLight::MFnLight(const MDagPath& path, MStatus* status)
{
    const MStatus s = MFnDagNode::setObject(path);
    if (status)
        *status = s;
}
MFn::Type MFnLight::type() const { return MFn::kLight; }
// Objects go through bindLight, while paths go to MFnDagNode directly. A change made only in
// bindLight therefore does not affect lights bound by path.
MStatus MFnLight::setObject(const MObject& object) { return bindLight(object, MFn::kLight); }
MStatus MFnLight::setObject(const MDagPath& path) { return MFnDagNode::setObject(path); }
// Meeting point for every light's setObject that takes an object. The type each class passes is
// not used: MFnDagNode alone decides whether the object binds, and its status is returned
// unchanged.
MStatus MFnLight::bindLight(const MObject& object, MFn::Type) { return MFnDagNode::setObject(object); }
// Gives a default-made MColor, which should not be taken for a light colour without reading the
// status.
MColor MFnLight::color(MStatus* status) const { return none<MColor>(status); }
MStatus MFnLight::setColor(const MColor&) { return MS::kNotImplemented; }
// An intensity of 0 is also what a light turned down to nothing would have, so only the status
// separates the two.
float MFnLight::intensity(MStatus* status) const { return none<float>(status); }
MStatus MFnLight::setIntensity(float) { return MS::kNotImplemented; }
bool MFnLight::lightAmbient(MStatus* status) const { return none<bool>(status); }
// False comes from the default and does not say that the light leaves out diffuse shading; the
// same holds for the specular and ray-trace flags below.
bool MFnLight::lightDiffuse(MStatus* status) const { return none<bool>(status); }
MStatus MFnLight::setLightDiffuse(bool) { return MS::kNotImplemented; }
bool MFnLight::lightSpecular(MStatus* status) const { return none<bool>(status); }
MStatus MFnLight::setLightSpecular(bool) { return MS::kNotImplemented; }
MColor MFnLight::shadowColor(MStatus* status) const { return none<MColor>(status); }
MStatus MFnLight::setShadowColor(const MColor&) { return MS::kNotImplemented; }
bool MFnLight::useRayTraceShadows(MStatus* status) const { return none<bool>(status); }
MStatus MFnLight::setUseRayTraceShadows(bool) { return MS::kNotImplemented; }
// The instance number and the space are both ignored, and the vector returned has zero length.
MFloatVector MFnLight::lightDirection(int, MSpace::Space, MStatus* status) const { return none<MFloatVector>(status); }

// --- MFnNonAmbientLight ---

MFnNonAmbientLight::MFnNonAmbientLight(const MObject& object, MStatus* status)
{
    const MStatus s = setObject(object);
    if (status)
        *status = s;
}
MFnNonAmbientLight::MFnNonAmbientLight(const MDagPath& path, MStatus* status)
{
    // Skips this class's setObject and with it bindLight, as the path constructors of the other
    // lights do.
    const MStatus s = MFnDagNode::setObject(path);
    if (status)
        *status = s;
}
MFn::Type MFnNonAmbientLight::type() const { return MFn::kNonAmbientLight; }
// Hands its own type to bindLight, so each light class differs here by one constant and shares the
// binding itself.
MStatus MFnNonAmbientLight::setObject(const MObject& object) { return bindLight(object, MFn::kNonAmbientLight); }
// Returns 0, which in Maya is also a valid rate meaning no decay, so the status has to be read
// first.
short MFnNonAmbientLight::decayRate(MStatus* status) const { return none<short>(status); }
MStatus MFnNonAmbientLight::setDecayRate(short) { return MS::kNotImplemented; }

// --- MFnNonExtendedLight ---

MFnNonExtendedLight::MFnNonExtendedLight(const MObject& object, MStatus* status)
{
    const MStatus s = setObject(object);
    if (status)
        *status = s;
}
MFnNonExtendedLight::MFnNonExtendedLight(const MDagPath& path, MStatus* status)
{
    const MStatus s = MFnDagNode::setObject(path);
    if (status)
        *status = s;
}
MFn::Type MFnNonExtendedLight::type() const { return MFn::kNonExtendedLight; }
MStatus MFnNonExtendedLight::setObject(const MObject& object) { return bindLight(object, MFn::kNonExtendedLight); }
// A radius of 0 would also describe hard-edged shadows, so the value alone proves nothing.
float MFnNonExtendedLight::shadowRadius(MStatus* status) const { return none<float>(status); }
MStatus MFnNonExtendedLight::setShadowRadius(float) { return MS::kNotImplemented; }

// --- MFnPointLight ---

MFnPointLight::MFnPointLight(const MObject& object, MStatus* status)
{
    const MStatus s = setObject(object);
    if (status)
        *status = s;
}
MFnPointLight::MFnPointLight(const MDagPath& path, MStatus* status)
{
    const MStatus s = MFnDagNode::setObject(path);
    if (status)
        *status = s;
}
MFn::Type MFnPointLight::type() const { return MFn::kPointLight; }
// Success means that MFnDagNode accepted the object, not that the node was found to be a point
// light.
MStatus MFnPointLight::setObject(const MObject& object) { return bindLight(object, MFn::kPointLight); }

// --- MFnAreaLight ---

MFnAreaLight::MFnAreaLight(const MObject& object, MStatus* status)
{
    const MStatus s = setObject(object);
    if (status)
        *status = s;
}
MFnAreaLight::MFnAreaLight(const MDagPath& path, MStatus* status)
{
    const MStatus s = MFnDagNode::setObject(path);
    if (status)
        *status = s;
}
MFn::Type MFnAreaLight::type() const { return MFn::kAreaLight; }
// Area lights bind through the same inherited helper, so they accept the same objects as the point
// light above.
MStatus MFnAreaLight::setObject(const MObject& object) { return bindLight(object, MFn::kAreaLight); }

// --- MFnDirectionalLight ---

MFnDirectionalLight::MFnDirectionalLight(const MObject& object, MStatus* status)
{
    const MStatus s = setObject(object);
    if (status)
        *status = s;
}
MFnDirectionalLight::MFnDirectionalLight(const MDagPath& path, MStatus* status)
{
    const MStatus s = MFnDagNode::setObject(path);
    if (status)
        *status = s;
}
MFn::Type MFnDirectionalLight::type() const { return MFn::kDirectionalLight; }
MStatus MFnDirectionalLight::setObject(const MObject& object) { return bindLight(object, MFn::kDirectionalLight); }
// Not read from the node: 0 comes back for any directional light, along with kNotImplemented.
float MFnDirectionalLight::shadowAngle(MStatus* status) const { return none<float>(status); }
MStatus MFnDirectionalLight::setShadowAngle(float) { return MS::kNotImplemented; }

// --- MFnSpotLight ---

MFnSpotLight::MFnSpotLight(const MObject& object, MStatus* status)
{
    const MStatus s = setObject(object);
    if (status)
        *status = s;
}
MFnSpotLight::MFnSpotLight(const MDagPath& path, MStatus* status)
{
    const MStatus s = MFnDagNode::setObject(path);
    if (status)
        *status = s;
}
MFn::Type MFnSpotLight::type() const { return MFn::kSpotLight; }
// A spot light follows the common route: setObject, then bindLight, then MFnDagNode, whose status
// comes back to the caller or the constructor.
MStatus MFnSpotLight::setObject(const MObject& object) { return bindLight(object, MFn::kSpotLight); }
// The cone, penumbra and drop-off getters all give 0.0. For penumbra and drop-off that is an
// ordinary setting, so a caller copying a light must test the status or it would carry over false
// zeros.
double MFnSpotLight::coneAngle(MStatus* status) const { return none<double>(status); }
MStatus MFnSpotLight::setConeAngle(double) { return MS::kNotImplemented; }
double MFnSpotLight::penumbraAngle(MStatus* status) const { return none<double>(status); }
MStatus MFnSpotLight::setPenumbraAngle(double) { return MS::kNotImplemented; }
double MFnSpotLight::dropOff(MStatus* status) const { return none<double>(status); }
MStatus MFnSpotLight::setDropOff(double) { return MS::kNotImplemented; }

// --- MFnAmbientLight ---

MFnAmbientLight::MFnAmbientLight(const MObject& object, MStatus* status)
{
    const MStatus s = setObject(object);
    if (status)
        *status = s;
}
MFnAmbientLight::MFnAmbientLight(const MDagPath& path, MStatus* status)
{
    const MStatus s = MFnDagNode::setObject(path);
    if (status)
        *status = s;
}
MFn::Type MFnAmbientLight::type() const { return MFn::kAmbientLight; }
// Ambient lights use bindLight as well, although they are the one kind here that stands apart from
// the non-ambient classes.
MStatus MFnAmbientLight::setObject(const MObject& object) { return bindLight(object, MFn::kAmbientLight); }
float MFnAmbientLight::ambientShade(MStatus* status) const { return none<float>(status); }
// The shade passed in is discarded, and the returned status is the only sign of that.
MStatus MFnAmbientLight::setAmbientShade(float) { return MS::kNotImplemented; }
