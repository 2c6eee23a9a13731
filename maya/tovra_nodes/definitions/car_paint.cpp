// Attributes of tovraCarPaint: a paint colour with metallic and candy amounts,
// and the groups of its metallic flakes, its scratches and the orange-peel
// bump of cells on its surface.

#include "src/surface_shader.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

namespace {

using T = tovraCarPaint;

MObject real(const MFnCompoundAttribute& group, const char* longName, const char* niceName, double value,
    double min, double max, double softMin, double softMax)
{
    return addRealAttribute(&T::nodeTypeInfo(), longName, niceName, group.object(), true, false, nullptr, value, min,
        max, softMin, softMax);
}

void initializeFlakes(MFnCompoundAttribute& g)
{
    T::attribute("flakes_deviation") = real(g, "flakes_deviation", "Deviation", 0.1, 0, 1, 0, 0.25);
    T::attribute("flakes_density") = real(g, "flakes_density", "Density", 0.75, 0, 1, 0, 1);
    T::attribute("flakes_strength") = real(g, "flakes_strength", "Strength", 0, 0, 1, 0, 1);
    T::attribute("flakes_size") = real(g, "flakes_size", "Size", 0.25, 0, 100000000000.0, 0, 1);
}

void initializeScratches(MFnCompoundAttribute& g)
{
    T::attribute("scratches_width") = real(g, "scratches_width", "Width", 0.05, 0, 100000000000.0, 0, 0.25);
    T::attribute("scratches_depth") = real(g, "scratches_depth", "Depth", 0.05, 0, 1, 0, 0.25);
    T::attribute("scratches_size") = real(g, "scratches_size", "Size", 0, 0, 100000000000.0, 0, 1);
}

void initializeOrangePeel(MFnCompoundAttribute& g)
{
    // The definition bounds the randomness above by 0 under a default of 1;
    // the attribute spans the whole way from a random layout (1) to a grid (0).
    T::attribute("orangePeel_randomness") = real(g, "orangePeel_randomness", "Randomness", 1, 0, 1, 0, 1);
    T::attribute("orangePeel_strength") =
        real(g, "orangePeel_strength", "Strength", 0, -100000000000.0, 100000000000.0, 0, 0.5);
    T::attribute("orangePeel_smoothness") = real(g, "orangePeel_smoothness", "Smoothness", 0.5, 0, 1, 0, 1);
    T::attribute("orangePeel_size") = real(g, "orangePeel_size", "Size", 0.5, 0, 100000000000.0, 0, 1);
}

} // namespace

MStatus tovraCarPaint::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("vpshader") = addColorAttribute(info, "vpshader", "Viewport Shader", none, true, false, nullptr, 0, 0, 0);
    attribute("opacity") = addRealAttribute(info, "opacity", "Opacity", none, true, false, nullptr, 100, 0, 100, 0, 100);
    attribute("bevel") = addMessageAttribute(info, "bevel", "Bevel", none, true, false, nullptr);
    attribute("metallic") = addRealAttribute(info, "metallic", "Metallic", none, true, false, nullptr, 0.35, 0, 1, 0, 1);
    attribute("normal") = addVec3Attribute(info, "normal", "Bump/normal", none, true, false, nullptr, 0, 0, 0);
    attribute("color") =
        addColorAttribute(info, "color", "Color", none, true, false, nullptr, 0.1683, 0.0116, 0.0033);
    attribute("candy") =
        addRealAttribute(info, "candy", "Candy", none, true, false, nullptr, 0.35, 0, 100000000000.0, 0, 1);
    // A fraction, not a percentage like the substrates' roughness.
    attribute("roughness") =
        addRealAttribute(info, "roughness", "Roughness", none, true, false, nullptr, 0, 0, 1, 0, 0.1);
    attribute("priority") =
        addIntAttribute(info, "priority", "Priority", none, true, false, nullptr, 0, -1000000, 1000000, -10, 10);
    attribute("flakes") = addCompoundAttribute(info, "flakes", "Flakes", none, true, false, nullptr, initializeFlakes);
    attribute("scratches") =
        addCompoundAttribute(info, "scratches", "Scratches", none, true, false, nullptr, initializeScratches);
    attribute("orangePeel") =
        addCompoundAttribute(info, "orangePeel", "Orange Peel", none, true, false, nullptr, initializeOrangePeel);
    attribute("id") = addColorAttribute(info, "id", "Material ID", none, true, false, nullptr, 0, 0, 0);
    attribute("outColor") = addColorAttribute(info, "outColor", "Out Color", none, false, false, nullptr, 0, 0, 0);

    const MStatus surface = addSurfaceShaderAttributes(surfaceOutputs(), attribute("outColor"));
    if (surface != MS::kSuccess)
        surface.pAPIerror("tovra_nodes", __LINE__);

    static const char* const kAffecting[] = {
        "vpshader", "opacity", "metallic", "normal", "color", "candy", "roughness",
        "flakes_deviation", "flakes_density", "flakes_strength", "flakes_size",
        "scratches_width", "scratches_depth", "scratches_size",
        "orangePeel_randomness", "orangePeel_strength", "orangePeel_smoothness", "orangePeel_size",
        "id",
    };
    for (const char* input : kAffecting)
        declareAffects(attribute(input), attribute("outColor"), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
