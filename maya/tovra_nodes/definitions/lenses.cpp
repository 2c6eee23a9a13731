// Attributes of the thin and thick lenses: the shared lens inputs (shift,
// aperture, vignetting, motion-blur steps and filters) and the thick lens's
// glass; each type keeps its own step defaults.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

namespace {

template <class T>
MObject real(const MFnCompoundAttribute& group, const char* longName, const char* niceName, double value,
    double min, double max, double softMin, double softMax)
{
    return addRealAttribute(&T::nodeTypeInfo(), longName, niceName, group.object(), true, false, nullptr, value, min,
        max, softMin, softMax);
}

template <class T>
void initializeAperture(MFnCompoundAttribute& g)
{
    const NodeTypeInfo* info = &T::nodeTypeInfo();
    T::attribute("aperture_shape") = addEnumAttribute(info, "aperture_shape", "Shape", g.object(), true, false,
        nullptr, "circular", {"circular", "straight"}, {"Circular", "Straight Blades"});
    T::attribute("aperture_diffraction") = addEnumAttribute(info, "aperture_diffraction", "Diffraction", g.object(),
        true, false, nullptr, "never", {"never", "atEnd"}, {"Disabled", "Enabled"});
    T::attribute("aperture_rotation") = real<T>(g, "aperture_rotation", "Rotation", 60, 0, 360, 0, 360);
    T::attribute("aperture_blades") =
        addUIntAttribute(info, "aperture_blades", "Blades", g.object(), true, false, nullptr, 6, 3, 16, 3, 9);
}

// One motion-blur step; the lens type's own starting focal length, focus
// distance and f-number.
template <class T, int focalLen, int focusDistCm, int fStopTenths>
void initializeSteps(MFnCompoundAttribute& g)
{
    T::attribute("steps_focalLen") =
        real<T>(g, "steps_focalLen", "Focal Length", focalLen, 0.0001, 100000000000, 14, 100);
    T::attribute("steps_focusDist") =
        real<T>(g, "steps_focusDist", "Focus Distance", focusDistCm / 100.0, 0.0001, 100000000000, 1, 10);
    T::attribute("steps_fStop") = real<T>(g, "steps_fStop", "fStop", fStopTenths / 10.0, 0, 10000, 1, 22);
    T::attribute("steps_time") = real<T>(g, "steps_time", "Time", 0, 0, 1, 0, 1);
}

template <class T>
void initializeVignetting(MFnCompoundAttribute& g)
{
    T::attribute("vignetting_optical") = real<T>(g, "vignetting_optical", "Optical", 0, 0, 400, 0, 100);
    T::attribute("vignetting_natural") = real<T>(g, "vignetting_natural", "Natural", 0, 0, 100, 0, 100);
}

template <class T>
void addShift()
{
    T::attribute("shift") = addVec2Attribute(&T::nodeTypeInfo(), "shift", "Shift", MObject(), true, false, nullptr, 0, 0);
}

template <class T>
void addFilters()
{
    T::attribute("filters") = addMessageAttribute(&T::nodeTypeInfo(), "filters", "Filters", MObject(), true, true, nullptr);
}

template <class T>
void addAperture()
{
    T::attribute("aperture") = addCompoundAttribute(
        &T::nodeTypeInfo(), "aperture", "Aperture", MObject(), true, false, nullptr, initializeAperture<T>);
}

template <class T>
void addVignetting()
{
    T::attribute("vignetting") = addCompoundAttribute(
        &T::nodeTypeInfo(), "vignetting", "Vignetting", MObject(), true, false, nullptr, initializeVignetting<T>);
}

} // namespace

MStatus tovraThinLens::initialize()
{
    using T = tovraThinLens;
    addAperture<T>();
    addShift<T>();
    attribute("steps") =
        addCompoundAttribute(&nodeTypeInfo(), "steps", "Steps", MObject(), true, true, nullptr, initializeSteps<T, 42, 800, 56>);
    addVignetting<T>();
    addFilters<T>();
    return MS::kSuccess;
}

MStatus tovraThickLens::initialize()
{
    using T = tovraThickLens;
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;
    attribute("abbe") = addRealAttribute(info, "abbe", "Abbe", none, true, false, nullptr, 30, 1, 100, 1, 100);
    addShift<T>();
    attribute("thickness") =
        addRealAttribute(info, "thickness", "Thickness", none, true, false, nullptr, 0.1, 0.0001, 20, 0.0001, 20);
    attribute("dispersion") = addBoolAttribute(info, "dispersion", "Dispersion", none, true, false, nullptr, true);
    attribute("radius") = addRealAttribute(info, "radius", "Radius", none, true, false, nullptr, 4, 0.1, 30, 0.1, 30);
    addFilters<T>();
    addAperture<T>();
    attribute("steps") =
        addCompoundAttribute(info, "steps", "Steps", none, true, true, nullptr, initializeSteps<T, 85, 43, 320>);
    addVignetting<T>();
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
