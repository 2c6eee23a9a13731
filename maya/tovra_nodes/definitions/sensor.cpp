// Attributes of the camera's sensor (size, speed, sharpness, bloom and its
// tonemapping link) and of the two post effects that imitate a sensor's noise
// and a film's grain.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

namespace {

using T = tovraSensor;

// Sets up three node types: the sensor, with a nested bloom group, and two post effects made of
// plain values. The bloom children are created by a function handed to the compound helper, which
// supplies the parent they attach to. The post effects have no link to the sensor in this code and
// share only the form of their chromaticity attribute.
void initializeBloom(MFnCompoundAttribute& bloom)
{
    const NodeTypeInfo* info = &T::nodeTypeInfo();
    // The child names carry the bloom_ prefix because they are stored in the same name table as
    // the sensor's own attributes. Passing bloom.object() as parent, where top-level attributes
    // pass an empty MObject, is what nests them.
    T::attribute("bloom_apply") = addEnumAttribute(info, "bloom_apply", "Apply", bloom.object(), true, false, nullptr,
        "never", {"never", "eachLevel", "atEnd"}, {"Never", "At each level", "At end of rendering"});
    T::attribute("bloom_vertical") =
        addRealAttribute(info, "bloom_vertical", "Vertical", bloom.object(), true, false, nullptr, 0, 0, 1, 0, 1);
    T::attribute("bloom_uniform") =
        addRealAttribute(info, "bloom_uniform", "Uniform", bloom.object(), true, false, nullptr, 0.5, 0, 10, 0, 1);
}

} // namespace

// Creates the sensor's own attributes, with bloom as one compound among them. None of them is an
// output, so no dependencies are declared.
MStatus tovraSensor::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;
    attribute("filmFit") = addEnumAttribute(info, "filmFit", "Film Fit", none, true, false, nullptr, "horizontal",
        {"horizontal", "vertical", "fill", "overscan"}, {"Horizontal", "Vertical", "Fill", "Overscan"});
    attribute("tonemapping") = addMessageAttribute(info, "tonemapping", "Tonemapping", none, true, false, nullptr);
    attribute("pixelAspect") =
        addRealAttribute(info, "pixelAspect", "Pixel Aspect", none, true, false, nullptr, 1, 0, 10, 0, 2);
    // The lower limit of 0.00001 keeps exact zero out of sharpness, and iso below uses the same
    // limit.
    attribute("sharpness") =
        addRealAttribute(info, "sharpness", "Sharpness", none, true, false, nullptr, 50, 0.00001, 100, 0.00001, 100);
    // The slider spans only 100 to 400, while the hard limits are much wider. A value of 50 or
    // 3200 therefore has to be typed, and both are accepted.
    attribute("iso") = addRealAttribute(info, "iso", "ISO", none, true, false, nullptr, 100, 0.00001, 100000000, 100, 400);
    // initializeBloom is passed as a function, not called here; its children belong to this
    // compound and are not created anywhere else.
    attribute("bloom") = addCompoundAttribute(info, "bloom", "Bloom", none, true, false, nullptr, initializeBloom);
    attribute("size") = addVec2Attribute(info, "size", "Size", none, true, false, nullptr, 30, 30);
    return MS::kSuccess;
}

MStatus tovraSensorNoise::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;
    attribute("chromaticity") =
        addRealAttribute(info, "chromaticity", "Chromaticity", none, true, false, nullptr, 0, 0, 1, 0, 1);
    // The default is a key, and poisson is the second one, so the default does not depend on being
    // listed first.
    attribute("type") = addEnumAttribute(info, "type", "Type", none, true, false, nullptr, "poisson",
        {"gaussian", "poisson"}, {"Gaussian", "Poisson"});
    attribute("weight") = addRealAttribute(info, "weight", "Weight", none, true, false, nullptr, 0.25, 0, 4, 0, 1);
    return MS::kSuccess;
}

MStatus tovraFilmGrain::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;
    // Both deviation and averageRadius have sliders that stop at 1, well short of their hard
    // limits of 16 and 8.
    attribute("deviation") = addRealAttribute(info, "deviation", "Deviation", none, true, false, nullptr, 0.5, 0, 16, 0, 1);
    attribute("averageRadius") =
        addRealAttribute(info, "averageRadius", "Average Radius", none, true, false, nullptr, 0.25, 0, 8, 0, 1);
    attribute("chromaticity") =
        addRealAttribute(info, "chromaticity", "Chromaticity", none, true, false, nullptr, 0, 0, 1, 0, 1);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
