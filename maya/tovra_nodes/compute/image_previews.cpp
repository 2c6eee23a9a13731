// The preview images of the bump-map, file-texture and normal-map node types:
// each node reads its image file once through the host, converts it to linear
// colour and answers every later compute with one pixel of it.

#include "tovra_nodes/compute/host_compute.h"

#include <maya/MDataHandle.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MObjectHandle.h>
#include <maya/MRenderUtil.h>

#include <tovra_sdk/color_config.h>
#include <tovra_sdk/texture_image.h>

#include <ox/fs.h>
#include <ox/log.h>
#include <ox/path.h>
#include <ox/string_vector.h>

#include <OpenImageIO/color.h>
#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>

#include <array>
#include <memory>
#include <string>

#include "src/conversions.h"
#include "src/node.h"
#include "src/host_queries.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

namespace {

bool hasPixels(const MImage& image)
{
    unsigned int width = 0, height = 0;
    image.getSize(width, height);
    return width > 0 && height > 0 && image.pixels() != nullptr;
}

// The host's exact name of a texture file, without frame numbers.
bool exactName(const MString& name, MString& exact)
{
    return MRenderUtil::exactFileTextureName(name, false, MString(), MString(), exact);
}

// The file's header is outside input: one that claims more pixels than the
// image decode limit is refused before the host allocates them. A header
// this process cannot read is left to the host's own reader. Empty when the
// file may be read.
ox::String headerProblem(const MString& path)
{
    std::unique_ptr<OIIO::ImageInput> input = OIIO::ImageInput::open(path.asUTF8());
    if (!input) {
        OIIO::geterror(); // cleared: the host may still read the file
        return ox::String();
    }
    const OIIO::ImageSpec& spec = input->spec();
    // The host keeps the preview as 8-bit RGBA.
    return tovra::imageSizeProblem(spec.width, spec.height, spec.depth, 4, 4, tovra::imageDecodeLimit());
}

// "auto" takes the space a file name carries; an unnamed space follows the
// kind of file: 8-bit picture formats are sRGB, the rest linear.
ox::String sourceColorSpace(const MString& path, const MString& colorSpace)
{
    ox::String space(colorSpace.asUTF8());
    if (space.compareNoCase("auto") == 0)
        space = tovra_sdk::ColorConfig::parseColorSpace(ox::String(path.asUTF8()), false);
    if (!space.isEmpty())
        return space;
    static const std::array<ox::String, 4> kDisplayReferred = {"png", "jpg", "tga", "bmp"};
    const ox::String ext = ox::Path(ox::String(path.asUTF8()), false).ext(false).toLower(true);
    for (const ox::String& e : kDisplayReferred)
        if (ext == e)
            return "sRGB";
    return "linear";
}

// The 8-bit pixels converted in place; left as they are when no conversion
// from the space is known.
void convertToLinear(MImage& image, u64 width, u64 height, const ox::String& space)
{
    unsigned char* pixels = image.pixels();
    if (!pixels)
        return;
    const OIIO::ImageSpec spec(int(width), int(height), 4, OIIO::TypeDesc::UINT8);
    OIIO::ImageBuf buffer(spec, pixels);
    const OIIO::ColorConfig config("");
    const OIIO::ColorProcessorHandle processor = config.createColorProcessor(space.buf(), "linear", "", "");
    if (!processor) {
        OIIO::geterror();
        return;
    }
    OIIO::ImageBufAlgo::colorconvert(buffer, buffer, processor.get(), false, OIIO::ROI::All(), 0);
}

} // namespace

void resetPreviewImage(PreviewImageState state)
{
    state.path = MString(kImageDirty);
    state.image.release();
    state.width = 0;
    state.height = 0;
}

void loadPreviewImage(const MPlug& plug, PreviewImageState state, const MString& colorSpace)
{
    if (hasPixels(state.image))
        return;
    // A failed attempt stands until an input names the file anew; trying
    // again would read a file named after the marker.
    if (state.path == kImageInvalid)
        return;

    if (state.path.length() == 0 || state.path == kImageDirty) {
        state.path = MString();
        const MObject node = plug.node();
        if (MObjectHandle(node).isValid()) {
            const MFnDependencyNode fn(node);
            const ox::String dir = getStringAttribute(fn, "dir", "");
            const ox::String file = getStringAttribute(fn, "file", "");
            const ox::String ext = getStringAttribute(fn, "ext", "");
            // Without a file name there is nothing to read: the extension
            // alone would name a hidden file of the working folder.
            if (!file.isEmpty())
                state.path = toMString(ox::Path(ox::Path::join(dir, file + ext), true).normalized());
        }
    }
    if (state.path.length() == 0)
        return; // no marker: the next compute makes the name again

    MString exact = state.path;
    if (!exactName(state.path, exact)) {
        const ox::Path scene = currentScenePath();
        if (!scene.isEmpty() && ox::Path(scene.normalized(), true).isFile()) {
            ox::StringVector folders;
            folders.push_back(scene.dir());
            const ox::String resolved = ox::fs::resolvePath(ox::String(state.path.asUTF8()), folders, {});
            if (!resolved.isEmpty() && ox::Path(resolved, true).isFile()) {
                const MString found = toMString(resolved);
                if (!exactName(found, exact))
                    exact = found;
            }
        }
    }
    state.path = exact;

    if (state.path.length() == 0) {
        state.path = MString(kImageInvalid);
        return;
    }
    const ox::String problem = headerProblem(state.path);
    if (!problem.isEmpty()) {
        ox::logError("The preview image %s is not read: %s", state.path.asUTF8(), problem.buf());
        state.path = MString(kImageInvalid);
        return;
    }
    unsigned int width = 0, height = 0;
    if (state.image.readFromFile(state.path, MImage::kByte) != MS::kSuccess
        || state.image.getSize(width, height) != MS::kSuccess) {
        state.image.release();
        state.path = MString(kImageInvalid);
        return;
    }
    state.width = width;
    state.height = height;
    convertToLinear(state.image, state.width, state.height, sourceColorSpace(state.path, colorSpace));
}

void samplePreviewImage(const PreviewImageState& state, float u, float v, const MFloatVector& border,
    MFloatVector& color, float& alpha)
{
    color = border;
    alpha = 1.0f;
    // Written so that NaN falls outside.
    const bool inside = u >= 1e-5f && u <= 0.99999f && v >= 1e-5f && v <= 0.99999f;
    if (!inside || state.width == 0 || state.height == 0)
        return;
    const unsigned char* pixels = state.image.pixels();
    if (!pixels)
        return;
    const u64 x = u64(float(state.width - 1) * u);
    const u64 y = u64(float(state.height - 1) * v);
    const unsigned char* p = pixels + 4 * (x + state.width * y);
    constexpr float kByteScale = 0.003921569f;
    color = MFloatVector(float(p[0]) * kByteScale, float(p[1]) * kByteScale, float(p[2]) * kByteScale);
    alpha = float(p[3]) * kByteScale;
}

namespace {

template <class ImageNode>
PreviewImageState stateOf(ImageNode& node)
{
    return PreviewImageState{node.imagePath, node.previewImage, node.imageWidth, node.imageHeight};
}

// The inputs every image node reads, in the order it reads them.
struct ImageInputs {
    MString colorSpace;
    MFloatVector border;
    float u = 0.0f, v = 0.0f;
};

template <class ImageNode>
MStatus readImageInputs(MDataBlock& data, ImageInputs& inputs)
{
    MStatus status;
    const MDataHandle space = data.inputValue(ImageNode::attribute("colorSpace"), &status);
    if (computeFailed(status, __LINE__))
        return status;
    const MDataHandle border = data.inputValue(ImageNode::attribute("borderColor"), &status);
    if (computeFailed(status, __LINE__))
        return status;
    const MDataHandle uv = data.inputValue(ImageNode::attribute("uvCoord"), &status);
    if (computeFailed(status, __LINE__))
        return status;
    inputs.colorSpace = space.asString();
    inputs.border = border.asFloatVector();
    inputs.u = uv.asFloat2()[0];
    inputs.v = uv.asFloat2()[1];
    return MS::kSuccess;
}

// The bump and normal maps show the image's colour itself: the host's own
// shading has no use for their height or normal.
template <class ImageNode>
MStatus computeImageColor(ImageNode& node, const MPlug& plug, MDataBlock& data)
{
    const MObject outColor = ImageNode::attribute("outColor");
    if (!answers(plug, outColor))
        return MS::kUnknownParameter;
    ImageInputs inputs;
    MStatus status = readImageInputs<ImageNode>(data, inputs);
    if (status != MS::kSuccess)
        return status;
    MDataHandle out = data.outputValue(outColor, &status);
    if (computeFailed(status, __LINE__))
        return status;

    const PreviewImageState state = stateOf(node);
    loadPreviewImage(plug, state, inputs.colorSpace);
    MFloatVector color;
    float alpha = 1.0f;
    samplePreviewImage(state, inputs.u, inputs.v, inputs.border, color, alpha);
    out.set3Float(color.x, color.y, color.z);
    status = data.setClean(outColor);
    computeFailed(status, __LINE__);
    return status;
}

} // namespace

template <>
MStatus computeOwnOutputs<tovraBumpMap>(tovraBumpMap& node, const MPlug& plug, MDataBlock& data)
{
    return computeImageColor(node, plug, data);
}

template <>
MStatus computeOwnOutputs<tovraNormalMap>(tovraNormalMap& node, const MPlug& plug, MDataBlock& data)
{
    return computeImageColor(node, plug, data);
}

template <>
MStatus computeOwnOutputs<tovraFileTexture>(tovraFileTexture& node, const MPlug& plug, MDataBlock& data)
{
    const MObject outAlpha = tovraFileTexture::attribute("outAlpha");
    const MObject outColor = tovraFileTexture::attribute("outColor");
    const MObject outVector = tovraFileTexture::attribute("outVector");
    if (!answers(plug, outAlpha) && !answers(plug, outColor) && !answers(plug, outVector))
        return MS::kUnknownParameter;
    ImageInputs inputs;
    MStatus status = readImageInputs<tovraFileTexture>(data, inputs);
    if (status != MS::kSuccess)
        return status;
    MDataHandle vectorOut = data.outputValue(outVector, &status);
    if (computeFailed(status, __LINE__))
        return status;
    MDataHandle colorOut = data.outputValue(outColor, &status);
    if (computeFailed(status, __LINE__))
        return status;
    MDataHandle alphaOut = data.outputValue(outAlpha, &status);
    if (computeFailed(status, __LINE__))
        return status;

    const PreviewImageState state = stateOf(node);
    loadPreviewImage(plug, state, inputs.colorSpace);
    MFloatVector color;
    float alpha = 1.0f;
    samplePreviewImage(state, inputs.u, inputs.v, inputs.border, color, alpha);
    alphaOut.setFloat(alpha);
    vectorOut.set3Float(color.x, color.y, color.z);
    colorOut.set3Float(color.x, color.y, color.z);
    data.setClean(outAlpha);
    data.setClean(outVector);
    status = data.setClean(outColor);
    computeFailed(status, __LINE__);
    return status;
}

// A change of a file-naming input or of the colour space drops the image, so
// the next compute reads the file the inputs now name.
namespace {

template <class ImageNode>
MStatus dirtyImage(ImageNode& node, const MPlug& plug, MPlugArray& affected)
{
    bool imageInputChanged = false;
    const MStatus status = dirtyImageNode(node, plug, affected, imageInputChanged);
    if (imageInputChanged)
        resetPreviewImage(stateOf(node));
    return status;
}

} // namespace

template <>
MStatus dirtyDependents<tovraBumpMap>(tovraBumpMap& node, const MPlug& plug, MPlugArray& affected)
{
    return dirtyImage(node, plug, affected);
}

template <>
MStatus dirtyDependents<tovraFileTexture>(tovraFileTexture& node, const MPlug& plug, MPlugArray& affected)
{
    return dirtyImage(node, plug, affected);
}

template <>
MStatus dirtyDependents<tovraNormalMap>(tovraNormalMap& node, const MPlug& plug, MPlugArray& affected)
{
    return dirtyImage(node, plug, affected);
}

} // namespace ox::tovra_maya::nodes
