// The surface-shader base and Maya's standard surface-shader interface (see
// surface_shader.h).

#include "src/surface_shader.h"

#include <maya/MArrayDataHandle.h>
#include <maya/MDataHandle.h>
#include <maya/MFnAttribute.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnLightDataAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnNumericData.h>

#include "src/status.h"

namespace ox::tovra_maya::nodes {

namespace {

// The node layer's failures name one source, whichever of its files reports.
constexpr const char* kSource = "maya/src/node";

// True means the step failed and has already been reported, so a caller only chooses between
// returning and going on; where the result is dropped, the work carries on after the report.
bool failed(const MStatus& status, int line) { return reportFailure(status, kSource, line); }

} // namespace

// ---- SurfaceShader --------------------------------------------------------------

SurfaceShader::SurfaceShader(SurfaceShaderOutputs* block, MObject previewColor)
    : outputs(block), colorAttribute(previewColor)
{
}

SurfaceShader::~SurfaceShader() = default;

namespace {

// True for the colour compound and for each of its channels, since Maya may ask for one channel
// alone. Both compute and shadeLambert filter their plug through it. A null block or an outColor
// not yet created matches nothing.
bool isOutColorPlug(const MPlug& plug, const SurfaceShaderOutputs* block)
{
    if (!block || block->outColor.isNull())
        return false;
    if (plug.attribute() == block->outColor)
        return true;
    // A plug for outColorR carries that channel as its attribute and is recognised only through
    // its parent. A plug that is no compound's child has a null parent, hence the null test before
    // the parent's attribute is read.
    const MPlug parent = plug.parent();
    return !parent.isNull() && parent.attribute() == block->outColor;
}

// A colour of three numbers. The texture-set material names its colour map
// by a file path, which is no colour: read as one it would preview black.
bool holdsColor(const MObject& attribute)
{
    MStatus status;
    // Attaching to an attribute that is not numeric fails. Here that is an ordinary answer rather
    // than an error, so the status is tested directly and nothing is reported.
    MFnNumericAttribute fn(attribute, &status);
    if (status != MS::kSuccess)
        return false;
    const MFnNumericData::Type unit = fn.unitType();
    return unit == MFnNumericData::k3Float || unit == MFnNumericData::k3Double;
}

} // namespace

MStatus SurfaceShader::compute(const MPlug& plug, MDataBlock& data)
{
    // This test also covers the null block: past it, outputs can be dereferenced for shadeLambert.
    if (!isOutColorPlug(plug, outputs))
        return MS::kUnknownParameter;

    MFloatVector color(0.5f, 0.5f, 0.5f);
    MFnDependencyNode fn(thisMObject());
    // Looked up by name on the actual node type, because this base does not define the attribute.
    // A class without it yields a null object and falls through to the colour attribute.
    const MObject viewportShader = fn.attribute(MString("vpshader"));
    MStatus status;
    // Only a connection counts: a value merely stored on the unconnected attribute never hides the
    // class's own colour.
    if (!viewportShader.isNull() && MPlug(thisMObject(), viewportShader).isConnected()) {
        MDataHandle handle = data.inputValue(viewportShader, &status);
        if (failed(status, 871))
            return status;
        color = handle.asFloatVector();
    } else if (!colorAttribute.isNull() && holdsColor(colorAttribute)) {
        MDataHandle handle = data.inputValue(colorAttribute, &status);
        if (failed(status, 876))
            return status;
        color = handle.asFloatVector();
    }

    // A virtual call: a derived class can replace the shading and still keep the choice of colour
    // made above.
    status = shadeLambert(plug, data, color, *outputs);
    if (failed(status, 880))
        return status;
    // The shading cleans the outColor compound; this cleans the plug that was asked for, which may
    // be one of its channels.
    status = data.setClean(plug);
    failed(status, 883);
    return status;
}

// Adds up the light first and applies the colour once at the end. With one light of intensity 1,
// both flags set and a cosine of 0.5, the sum is 1 + 0.5 = 1.5; a colour of 0.5 then gives 0.75.
// Nothing is clamped, so several lights can take the result above 1.
MStatus SurfaceShader::shadeLambert(const MPlug& plug, MDataBlock& data, const MFloatVector& color,
    const SurfaceShaderOutputs& block)
{
    if (!isOutColorPlug(plug, &block))
        return MS::kInvalidParameter;

    MStatus status;
    MFloatVector sum(0.0f, 0.0f, 0.0f);
    MDataHandle normalHandle = data.inputValue(block.normalCamera, &status);
    failed(status, 790);
    const MFloatVector normal = normalHandle.asFloatVector();

    MArrayDataHandle lights = data.inputArrayValue(block.lightDataArray, &status);
    failed(status, 797);
    // The count is of elements present, not the highest index, so the loop steps with next()
    // instead of addressing elements by number. With no lights the sum stays zero and the result
    // is black.
    const unsigned int count = lights.elementCount(&status);
    failed(status, 800);
    for (unsigned int i = 1; i <= count; ++i) {
        MDataHandle light = lights.inputValue(&status);
        failed(status, 809);
        const MFloatVector intensity = light.child(block.lightIntensity).asFloatVector();
        // The two flags are independent: a light with both set contributes twice, once in full
        // whatever the normal, once scaled by the angle.
        if (light.child(block.lightAmbient).asBool())
            sum += intensity;
        if (light.child(block.lightDiffuse).asBool()) {
            const MFloatVector direction = light.child(block.lightDirection).asFloatVector();
            // The dot product equals the cosine only for unit vectors, and neither is normalised
            // here. Normal (0, 0, 1) with direction (0, 0.6, 0.8) gives 0.8, so 80% of the
            // intensity is added.
            const float cosine = direction.y * normal.y + direction.x * normal.x + direction.z * normal.z;
            // A light behind the surface gives a negative value; without this test it would
            // subtract from what the other lights added.
            if (cosine > 0.0f)
                sum += intensity * cosine;
        }
        // Advancing past the last element would fail and be reported, so the last pass does not
        // advance.
        if (i < count)
            failed(lights.next(), 831);
    }

    // Written out by channel because the product of two MFloatVectors is their dot product, a
    // single number.
    const MFloatVector result(sum.x * color.x, sum.y * color.y, sum.z * color.z);
    // All three channels are written even when only one was requested.
    MDataHandle out = data.outputValue(block.outColor, &status);
    failed(status, 844);
    out.set3Float(result.x, result.y, result.z);
    out.setClean();
    return MS::kSuccess;
}

// ---- the surface-shader interface ------------------------------------------------

namespace {

// A float child of a light or normal compound: hidden plumbing Maya fills.
MObject makeFloat(MFnNumericAttribute& fn, const char* longName, const char* shortName, double value, int line)
{
    MStatus status;
    // Creating leaves the function set attached to the new attribute, so flag and default calls
    // that follow apply to it until the next create.
    MObject attr = fn.create(MString(longName), MString(shortName), MFnNumericData::kFloat, value, &status);
    failed(status, line);
    return attr;
}

// The flags of Maya's light inputs: computed by Maya, never stored or shown.
void flagLightInput(MFnAttribute& fn, int line)
{
    failed(fn.setStorable(false), line);
    failed(fn.setHidden(true), line);
    failed(fn.setReadable(true), line);
    failed(fn.setWritable(false), line);
}

} // namespace

MStatus addSurfaceShaderAttributes(SurfaceShaderOutputs& block, const MObject& outColor)
{
    MStatus status;
    MFnNumericAttribute fn;

    // Kept for the end of the function as well, where only an outColor created here is added to
    // the node type.
    const bool createOutColor = outColor.isNull();
    if (createOutColor) {
        block.outColorR = makeFloat(fn, "outColorR", "ocr", 0.0, 547);
        block.outColorG = makeFloat(fn, "outColorG", "ocg", 0.0, 550);
        block.outColorB = makeFloat(fn, "outColorB", "ocb", 0.0, 553);
        block.outColor =
            fn.create(MString("outColor"), MString("oc"), block.outColorR, block.outColorG, block.outColorB, &status);
        failed(status, 556);
        failed(fn.setHidden(false), 558);
        failed(fn.setReadable(true), 559);
        failed(fn.setWritable(false), 560);
        const MObject channels[3] = {block.outColorR, block.outColorG, block.outColorB};
        static const char* const kChannelNames[3] = {"R", "G", "B"};
        for (int i = 0; i < 3; ++i) {
            MFnAttribute channel(channels[i]);
            // The channels cannot be wired one by one; connections go through the whole colour.
            failed(channel.setConnectable(false), 563);
            failed(channel.setNiceNameOverride(MString(kChannelNames[i])), 564);
        }
    } else {
        // The class's own colour output keeps its flags and default.
        block.outColor = outColor;
        MFnNumericAttribute own(outColor);
        block.outColorR = own.child(0);
        block.outColorG = own.child(1);
        block.outColorB = own.child(2);
    }

    block.normalCameraX = makeFloat(fn, "normalCameraX", "nx", 1.0, 580);
    failed(fn.setStorable(false), 581);
    failed(fn.setDefault(1.0f), 582);
    block.normalCameraY = makeFloat(fn, "normalCameraY", "ny", 1.0, 584);
    failed(fn.setStorable(false), 585);
    failed(fn.setDefault(1.0f), 586);
    block.normalCameraZ = makeFloat(fn, "normalCameraZ", "nz", 1.0, 588);
    failed(fn.setStorable(false), 589);
    failed(fn.setDefault(1.0f), 590);
    // The compound takes its children as arguments, so they must exist first. From here fn
    // addresses the compound, which needs its own flags.
    block.normalCamera = fn.create(
        MString("normalCamera"), MString("n"), block.normalCameraX, block.normalCameraY, block.normalCameraZ, &status);
    failed(status, 593);
    failed(fn.setStorable(false), 594);
    failed(fn.setDefault(1.0f, 1.0f, 1.0f), 595);
    failed(fn.setHidden(true), 596);

    block.lightDirectionX = makeFloat(fn, "lightDirectionX", "ldx", 1.0, 600);
    flagLightInput(fn, 601);
    block.lightDirectionY = makeFloat(fn, "lightDirectionY", "ldy", 1.0, 606);
    flagLightInput(fn, 607);
    block.lightDirectionZ = makeFloat(fn, "lightDirectionZ", "ldz", 1.0, 612);
    flagLightInput(fn, 613);
    block.lightDirection = fn.create(MString("lightDirection"), MString("ld"), block.lightDirectionX,
        block.lightDirectionY, block.lightDirectionZ, &status);
    failed(status, 618);
    flagLightInput(fn, 619);
    failed(fn.setDefault(1.0f, 1.0f, 1.0f), 623);

    block.lightIntensityR = makeFloat(fn, "lightIntensityR", "lir", 1.0, 626);
    flagLightInput(fn, 627);
    block.lightIntensityG = makeFloat(fn, "lightIntensityG", "lig", 1.0, 632);
    flagLightInput(fn, 633);
    block.lightIntensityB = makeFloat(fn, "lightIntensityB", "lib", 1.0, 638);
    flagLightInput(fn, 639);
    block.lightIntensity = fn.create(MString("lightIntensity"), MString("li"), block.lightIntensityR,
        block.lightIntensityG, block.lightIntensityB, &status);
    failed(status, 644);
    flagLightInput(fn, 645);
    failed(fn.setDefault(1.0f, 1.0f, 1.0f), 649);

    block.lightAmbient = fn.create(MString("lightAmbient"), MString("la"), MFnNumericData::kBoolean, 0.0, &status);
    failed(status, 652);
    flagLightInput(fn, 653);
    // Replaces the 0.0 given at creation; the same pattern recurs for the attributes below, where
    // the later value is the one that holds.
    failed(fn.setDefault(true), 657);
    block.lightDiffuse = fn.create(MString("lightDiffuse"), MString("ldf"), MFnNumericData::kBoolean, 0.0, &status);
    failed(status, 660);
    flagLightInput(fn, 661);
    failed(fn.setDefault(true), 665);
    block.lightSpecular =
        fn.create(MString("lightSpecular"), MString("ls"), MFnNumericData::kBoolean, 0.0, &status);
    failed(status, 668);
    flagLightInput(fn, 669);
    failed(fn.setDefault(false), 673);
    // The shading above does not read this, the specular flag, the pre-shadow intensity or the
    // blind data; they exist because the light data attribute is built from all eight children.
    block.lightShadowFraction = makeFloat(fn, "lightShadowFraction", "lsf", 0.0, 676);
    flagLightInput(fn, 677);
    failed(fn.setDefault(1.0f), 681);
    block.preShadowIntensity = makeFloat(fn, "preShadowIntensity", "psi", 0.0, 684);
    flagLightInput(fn, 685);
    failed(fn.setDefault(1.0f), 689);
    block.lightBlindData = fn.createAddr(MString("lightBlindData"), MString("lbld"), &status);
    failed(status, 692);
    flagLightInput(fn, 693);

    MFnLightDataAttribute lightData;
    block.lightDataArray = lightData.create(MString("lightDataArray"), MString("ltd"), block.lightDirection,
        block.lightIntensity, block.lightAmbient, block.lightDiffuse, block.lightSpecular, block.lightShadowFraction,
        block.preShadowIntensity, block.lightBlindData, &status);
    failed(status, 703);
    // One element per light, which is what the loop in shadeLambert walks.
    failed(lightData.setArray(true), 704);
    failed(lightData.setStorable(false), 705);
    failed(lightData.setHidden(true), 706);
    // Values follow the order of the children in create. An element left at these defaults has
    // ambient and diffuse on but zero intensity, so it adds no light.
    failed(lightData.setDefault(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, true, true, false, 1.0f, 1.0f, nullptr), 707);

    // Adding a compound brings its children with it, so only the top-level attributes are added.
    // This must come before the attributeAffects calls, which need both attributes on the node
    // type; a given outColor must therefore have been added by its class beforehand.
    if (createOutColor)
        failed(MPxNode::addAttribute(block.outColor), 711);
    failed(MPxNode::addAttribute(block.normalCamera), 713);
    failed(MPxNode::addAttribute(block.lightDataArray), 714);

    // Children are listed beside their compounds so that a change to a single component also makes
    // outColor dirty. The class's preview colour and "vpshader" are not among them: this function
    // sets up no dependency for those.
    const MObject* sources[] = {&block.lightIntensityR, &block.lightIntensityB, &block.lightIntensityG,
        &block.lightIntensity, &block.normalCameraX, &block.normalCameraY, &block.normalCameraZ, &block.normalCamera,
        &block.lightDirectionX, &block.lightDirectionY, &block.lightDirectionZ, &block.lightDirection,
        &block.lightAmbient, &block.lightSpecular, &block.lightDiffuse, &block.lightShadowFraction,
        &block.preShadowIntensity, &block.lightBlindData, &block.lightDataArray};
    // Counts up with the list so that a reported failure identifies its source: 730 is
    // lightIntensityR, 734 normalCameraX, 748 lightDataArray. Reordering the list changes that
    // mapping.
    int line = 730;
    for (const MObject* source : sources)
        failed(MPxNode::attributeAffects(*source, block.outColor), line++);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
