// The host-side computes of the colour, pattern, placement and flat-colour
// node types. Each answers only its own outputs (a colour's channels with the
// colour); any other plug is the host's (kUnknownParameter) and nothing is
// written. The colour and texture-coordinate transforms answer so too: an
// older form answered kSuccess there, which tells the host the plug was
// computed and leaves it clean with whatever it held. A failing data-block
// access is reported and returned before anything is written.

#include "tovra_nodes/compute/host_compute.h"

#include <maya/MDataHandle.h>

#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

namespace {

// A data-block read, its status tested at once: the first failure is kept
// (and reported) and every later read of the same compute is skipped.
class Reads {
public:
    // Keeps a reference to the block, so a Reads must not outlive the compute call that was handed
    // it.
    explicit Reads(MDataBlock& data) : data(data) {}

    // The line is passed in by the caller as __LINE__, so a report points at the read of the
    // attribute that failed; taken inside take(), it would be the same for every attribute.
    MDataHandle input(const MObject& attribute, int line) { return take(attribute, false, line); }
    MDataHandle output(const MObject& attribute, int line) { return take(attribute, true, line); }
    // To be asked before any handle is used: a failed or skipped read still returns a handle, but
    // not one to read from or write to.
    bool ok() const { return status == MS::kSuccess; }
    MStatus failure() const { return status; }

private:
    // Both kinds of access share this path so that they share one status. If reading "color" fails
    // in the grid's compute, the four inputs and the output after it are skipped, and the host
    // gets one report instead of six.
    MDataHandle take(const MObject& attribute, bool asOutput, int line)
    {
        if (!ok())
            return MDataHandle();
        MStatus s;
        // inputValue has the host bring the input up to date, which may evaluate nodes upstream;
        // outputValue only hands out the place to write and evaluates nothing.
        MDataHandle handle = asOutput ? data.outputValue(attribute, &s) : data.inputValue(attribute, &s);
        // status is assigned only here, and the test at the top lets nothing through after a
        // failure, so it keeps the first one.
        if (computeFailed(s, line))
            status = s;
        return handle;
    }

    MDataBlock& data;
    MStatus status = MS::kSuccess;
};

void setColor(MDataHandle& handle, const MFloatVector& c) { handle.set3Float(c.x, c.y, c.z); }

// The one output of a compute set clean; a failure is reported and returned.
MStatus cleanOne(MDataBlock& data, const MObject& output, int line)
{
    const MStatus status = data.setClean(output);
    // Called for its report alone; the status goes back to the host whether it failed or not.
    computeFailed(status, line);
    return status;
}

} // namespace

// Passes the input colour through unchanged. The steps are those of most computes here: test the
// plug, take all handles, check once, write, set clean. Writing comes after the check so that a
// failure leaves the output untouched.
template <>
MStatus computeOwnOutputs<tovraColor>(tovraColor& /*node*/, const MPlug& plug, MDataBlock& data)
{
    const MObject outColor = tovraColor::attribute("outColor");
    // Tested before any read, so a plug that is not answered here costs no evaluation upstream. A
    // request for a single channel passes too, and the whole colour is then written.
    if (!answers(plug, outColor))
        return MS::kUnknownParameter;
    Reads reads(data);
    const MDataHandle color = reads.input(tovraColor::attribute("color"), __LINE__);
    MDataHandle out = reads.output(outColor, __LINE__);
    if (!reads.ok())
        return reads.failure();
    setColor(out, color.asFloatVector());
    return cleanOne(data, outColor, __LINE__);
}

// A flat mid-grey: the colours are chosen per object by the renderer alone.
template <>
MStatus computeOwnOutputs<tovraRandomColor>(tovraRandomColor& /*node*/, const MPlug& plug, MDataBlock& data)
{
    const MObject outColor = tovraRandomColor::attribute("outColor");
    if (!answers(plug, outColor))
        return MS::kUnknownParameter;
    Reads reads(data);
    // The only access to the block: with no input read, the result does not depend on the node's
    // attributes.
    MDataHandle out = reads.output(outColor, __LINE__);
    if (!reads.ok())
        return reads.failure();
    setColor(out, MFloatVector(0.5f, 0.5f, 0.5f));
    return cleanOne(data, outColor, __LINE__);
}

// The blend of materials previews its viewport shader when one is connected,
// mid-grey otherwise, lit as every surface shader is.
template <>
MStatus computeOwnOutputs<tovraBlendMaterial>(tovraBlendMaterial& node, const MPlug& plug, MDataBlock& data)
{
    const SurfaceShaderOutputs& block = tovraBlendMaterial::surfaceOutputs();
    // Only outColor and its channels are answered here, although the block of surface outputs is
    // handed on whole to shadeLambert.
    if (!answers(plug, block.outColor))
        return MS::kUnknownParameter;
    MFloatVector base(0.5f, 0.5f, 0.5f);
    const MObject vpshader = tovraBlendMaterial::attribute("vpshader");
    // The null test comes first so that no plug is built from a missing attribute. Without a
    // connection the attribute's own value is ignored and the grey stands.
    if (!vpshader.isNull() && MPlug(node.thisMObject(), vpshader).isConnected()) {
        MStatus status;
        const MDataHandle handle = data.inputValue(vpshader, &status);
        if (computeFailed(status, __LINE__))
            return status;
        base = handle.asFloatVector();
    }
    // base is only the unlit colour; shadeLambert is given the block to light it and write the
    // result. Nothing is set clean if it fails.
    MStatus status = node.shadeLambert(plug, data, base, block);
    if (computeFailed(status, __LINE__))
        return status;
    // Marks the requested plug itself, where the other computes name the output attribute; when
    // one channel was asked for, it is that channel's plug that is marked.
    status = data.setClean(plug);
    computeFailed(status, __LINE__);
    return status;
}

// Collects the inputs for checkerColor, which holds the formula. With invert off, (0.25, 0.25)
// lies in the same half of both units and gets color2, while (0.25, 0.75) gets color1; with invert
// on, the two change places.
template <>
MStatus computeOwnOutputs<tovraChecker>(tovraChecker& /*node*/, const MPlug& plug, MDataBlock& data)
{
    const MObject outColor = tovraChecker::attribute("outColor");
    if (!answers(plug, outColor))
        return MS::kUnknownParameter;
    Reads reads(data);
    const MDataHandle uv = reads.input(tovraChecker::attribute("uvCoord"), __LINE__);
    const MDataHandle color1 = reads.input(tovraChecker::attribute("color1"), __LINE__);
    const MDataHandle color2 = reads.input(tovraChecker::attribute("color2"), __LINE__);
    const MDataHandle invert = reads.input(tovraChecker::attribute("invert"), __LINE__);
    MDataHandle out = reads.output(outColor, __LINE__);
    if (!reads.ok())
        return reads.failure();
    const float2& at = uv.asFloat2();
    setColor(out, checkerColor(at[0], at[1], color1.asFloatVector(), color2.asFloatVector(), invert.asBool()));
    return cleanOne(data, outColor, __LINE__);
}

template <>
MStatus computeOwnOutputs<tovraGrid>(tovraGrid& /*node*/, const MPlug& plug, MDataBlock& data)
{
    const MObject outColor = tovraGrid::attribute("outColor");
    if (!answers(plug, outColor))
        return MS::kUnknownParameter;
    Reads reads(data);
    const MDataHandle uv = reads.input(tovraGrid::attribute("uvCoord"), __LINE__);
    const MDataHandle color = reads.input(tovraGrid::attribute("color"), __LINE__);
    const MDataHandle invert = reads.input(tovraGrid::attribute("invert"), __LINE__);
    const MDataHandle background = reads.input(tovraGrid::attribute("background"), __LINE__);
    const MDataHandle count = reads.input(tovraGrid::attribute("count"), __LINE__);
    const MDataHandle thickness = reads.input(tovraGrid::attribute("thickness"), __LINE__);
    MDataHandle out = reads.output(outColor, __LINE__);
    if (!reads.ok())
        return reads.failure();
    const float2& at = uv.asFloat2();
    const float2& cells = count.asFloat2();
    const float2& width = thickness.asFloat2();
    const bool line = onGridLine(at[0], at[1], cells[0], cells[1], width[0], width[1]);
    // The inequality acts as an exclusive or: color is used on a line with invert off, or off the
    // lines with invert on, and background in the other two cases.
    setColor(out, line != invert.asBool() ? color.asFloatVector() : background.asFloatVector());
    return cleanOne(data, outColor, __LINE__);
}

// Computes three outputs from one adjustment. A request for any of them fills all three, with
// outVector and outColor carrying the same colour.
template <>
MStatus computeOwnOutputs<tovraRgbXform>(tovraRgbXform& /*node*/, const MPlug& plug, MDataBlock& data)
{
    const MObject outAlpha = tovraRgbXform::attribute("outAlpha");
    const MObject outVector = tovraRgbXform::attribute("outVector");
    const MObject outColor = tovraRgbXform::attribute("outColor");
    if (!answers(plug, outAlpha) && !answers(plug, outVector) && !answers(plug, outColor))
        return MS::kUnknownParameter;
    Reads reads(data);
    const MDataHandle map = reads.input(tovraRgbXform::attribute("map"), __LINE__);
    const MDataHandle invert = reads.input(tovraRgbXform::attribute("invert"), __LINE__);
    const MDataHandle hue = reads.input(tovraRgbXform::attribute("hue"), __LINE__);
    const MDataHandle saturation = reads.input(tovraRgbXform::attribute("saturation"), __LINE__);
    const MDataHandle brightness = reads.input(tovraRgbXform::attribute("brightness"), __LINE__);
    const MDataHandle contrast = reads.input(tovraRgbXform::attribute("contrast"), __LINE__);
    const MDataHandle min = reads.input(tovraRgbXform::attribute("min"), __LINE__);
    const MDataHandle max = reads.input(tovraRgbXform::attribute("max"), __LINE__);
    // All three output handles are taken before the check, so a failure on the last one still
    // leaves the first two unwritten.
    MDataHandle alphaOut = reads.output(outAlpha, __LINE__);
    MDataHandle vectorOut = reads.output(outVector, __LINE__);
    MDataHandle colorOut = reads.output(outColor, __LINE__);
    if (!reads.ok())
        return reads.failure();

    ColorAdjustment adjustment;
    adjustment.color = map.asFloatVector();
    adjustment.invert = invert.asBool();
    // Handed over as it is, in half turns: 1 turns the hue by 180 degrees and 0.5 by 90.
    adjustment.hue = hue.asFloat();
    adjustment.saturation = saturation.asFloat();
    adjustment.brightness = brightness.asFloat();
    adjustment.contrast = contrast.asFloat();
    adjustment.min = min.asFloat();
    adjustment.max = max.asFloat();
    const AdjustedColor result = adjustColor(adjustment);
    alphaOut.setFloat(result.alpha);
    setColor(vectorOut, result.color);
    setColor(colorOut, result.color);

    // All three were written above, so all three are marked clean; otherwise a later request for
    // one of the others would run the same work again.
    data.setClean(outAlpha);
    data.setClean(outVector);
    return cleanOne(data, outColor, __LINE__);
}

// Gathers the placement inputs into a UvTransform and leaves the arithmetic to transformUv. The
// result is a pair, so a request for either of its channels is answered by writing both.
template <>
MStatus computeOwnOutputs<tovraTexform>(tovraTexform& /*node*/, const MPlug& plug, MDataBlock& data)
{
    const MObject outUV = tovraTexform::attribute("outUV");
    if (!answers(plug, outUV))
        return MS::kUnknownParameter;
    Reads reads(data);
    const MDataHandle uv = reads.input(tovraTexform::attribute("uvCoord"), __LINE__);
    const MDataHandle mirrorU = reads.input(tovraTexform::attribute("mirrorU"), __LINE__);
    const MDataHandle mirrorV = reads.input(tovraTexform::attribute("mirrorV"), __LINE__);
    const MDataHandle wrapU = reads.input(tovraTexform::attribute("wrapU"), __LINE__);
    const MDataHandle wrapV = reads.input(tovraTexform::attribute("wrapV"), __LINE__);
    const MDataHandle stagger = reads.input(tovraTexform::attribute("stagger"), __LINE__);
    const MDataHandle repeat = reads.input(tovraTexform::attribute("repeat"), __LINE__);
    const MDataHandle offset = reads.input(tovraTexform::attribute("offset"), __LINE__);
    const MDataHandle rotate = reads.input(tovraTexform::attribute("rotate"), __LINE__);
    const MDataHandle mode = reads.input(tovraTexform::attribute("mode"), __LINE__);
    const MDataHandle center = reads.input(tovraTexform::attribute("center"), __LINE__);
    const MDataHandle flipU = reads.input(tovraTexform::attribute("flipU"), __LINE__);
    const MDataHandle flipV = reads.input(tovraTexform::attribute("flipV"), __LINE__);
    MDataHandle out = reads.output(outUV, __LINE__);
    if (!reads.ok())
        return reads.failure();

    // Every field is set below, so none of the struct's defaults reaches transformUv. A field
    // added to the struct has to be read and copied here as well, or it stays at its default
    // whatever the node says.
    UvTransform t;
    const float2& at = uv.asFloat2();
    t.u = at[0];
    t.v = at[1];
    t.mirrorU = mirrorU.asBool();
    t.mirrorV = mirrorV.asBool();
    t.wrapU = wrapU.asBool();
    t.wrapV = wrapV.asBool();
    t.stagger = stagger.asBool();
    const float2& r = repeat.asFloat2();
    t.repeatU = r[0];
    t.repeatV = r[1];
    const float2& o = offset.asFloat2();
    t.offsetU = o[0];
    t.offsetV = o[1];
    // Stays in degrees, the unit UvTransform expects.
    t.rotate = rotate.asFloat();
    // Only the exact word: "standard", "usd" and anything else tile.
    t.decal = mode.asString() == MString("decal");
    const float2& c = center.asFloat2();
    t.centerU = c[0];
    t.centerV = c[1];
    t.flipU = flipU.asBool();
    t.flipV = flipV.asBool();
    float u = 0.0f, v = 0.0f;
    transformUv(t, u, v);
    out.set2Float(u, v);
    return cleanOne(data, outUV, __LINE__);
}

} // namespace ox::tovra_maya::nodes
