/*
 * Fills the record that node networks read during an evaluation, and runs the bound input's
 * getters against it. Constructors and init methods describe a point, mostly together with an
 * input; setInput then changes only the input side, while setShadingPoint and setHit change only
 * the point. Hit data is stored as given, with a pointer or flag marking it as current, and the
 * const getters convert it on request. The input, instance and UV array are borrowed, so they must
 * outlive each evaluation. The free functions at the end walk the node graph for a UV source and
 * read a scene setting.
 */
#include "engine/geometry/evaluate_context.h"

#include <cstdlib>
#include <cstring>

#include <ox/string.h>

#include <tovra_sdk/interfaces/iinput.h>
#include <tovra_sdk/interfaces/inode.h>
#include <tovra_sdk/interfaces/ioutput.h>

#include "engine/geometry/render_instance.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

namespace {

// What a context without UV channels serves when channels are promised: the
// node library reads 16 pairs whenever numUVs says so.
const math::Vec2f kZeroUvs[kUvChannelCount] = {};

// An unconnected input gives null just like a missing one, so callers can pass the result on
// without testing it.
const sdk::interfaces::IOutput* connectedOutput(sdk::interfaces::IInput* input)
{
    return input && input->connected() ? input->output() : nullptr;
}

const void* recordOf(const sdk::interfaces::IOutput* output)
{
    sdk::interfaces::INode* node = output ? const_cast<sdk::interfaces::IOutput*>(output)->node() : nullptr;
    return node ? node->data() : nullptr;
}

sdk::interfaces::IInput* inputOf(const sdk::Input& handle) { return const_cast<sdk::interfaces::IInput*>(handle.impl()); }

// The row order has to match the matrix stored by setTangentFrame, because tangentFrame() returns
// either one.
math::MatT<3, double> frameRows(const ShadingFrame& f)
{
    math::MatT<3, double> m;
    m.m[0] = math::Vec3d(f.tangent.x, f.tangent.y, f.tangent.z);
    m.m[1] = math::Vec3d(f.bitangent.x, f.bitangent.y, f.bitangent.z);
    m.m[2] = math::Vec3d(f.normal.x, f.normal.y, f.normal.z);
    return m;
}

math::AabbT<double> widen(const float box[6])
{
    return math::AabbT<double>(math::Vec3d(box[0], box[1], box[2]), math::Vec3d(box[3], box[4], box[5]));
}

} // namespace

EvaluateContext::EvaluateContext() = default;

EvaluateContext::EvaluateContext(const sdk::interfaces::IOutput* output) : sdk::EvalCtx(output) {}

EvaluateContext::EvaluateContext(const sdk::Output& output) : sdk::EvalCtx(output.impl()) {}

EvaluateContext::EvaluateContext(const sdk::Input& boundInput, const math::Vec2f* uvChannels)
{
    // reset replaces the whole object, so it must run before the input, hash and UVs are stored.
    reset(connectedOutput(inputOf(boundInput)));
    input = inputOf(boundInput);
    pathHash = String::hash("hash");
    takeUvs(uvChannels);
}

EvaluateContext::EvaluateContext(const Instance* instance, const sdk::Input& boundInput,
                                 const math::Vec2f* uvChannels, bool scalar)
{
    reset(connectedOutput(inputOf(boundInput)));
    input = inputOf(boundInput);
    takeInstance(instance);
    forScalar = scalar ? 1 : 0;
    takeUvs(uvChannels);
}

// The input stays null here, so the eval methods return zeros until setInput binds one.
EvaluateContext::EvaluateContext(const Instance* instance, const math::Vec2f* uvChannels, bool scalar)
{
    takeInstance(instance);
    forScalar = scalar ? 1 : 0;
    takeUvs(uvChannels);
}

// Also clears the flags that mark hit data as current, so a reused context cannot serve the frame,
// position or box of its previous point. The input becomes null too, which is why callers bind it
// again afterwards.
void EvaluateContext::reset(const sdk::interfaces::IOutput* output)
{
    *this = EvaluateContext();
    setOutput(output);
    setData(recordOf(output));
}

// Keeps a pointer to the instance and copies no matrix. Without an instance, transform is set back
// to identity, because pathTransform() falls back to it and it may still hold the matrix of an
// earlier path.
void EvaluateContext::takeInstance(const Instance* instance)
{
    if (!instance) {
        xformNode = nullptr;
        pathHash = 0;
        matrixInstance = nullptr;
        transform = math::MatT<4, double>::identity();
        return;
    }
    xformNode = instance->node.impl();
    pathHash = instance->pathHash;
    matrixInstance = instance;
}

void EvaluateContext::takePath(const sdk::Path& path)
{
    // pathTransform() prefers the instance's matrix, so the pointer must be null for the path's
    // own matrix to be seen.
    matrixInstance = nullptr;
    if (!path) {
        xformNode = nullptr;
        pathHash = 0;
        transform = math::MatT<4, double>::identity();
        return;
    }
    // The scene keeps the node alive; the handle itself is released here.
    const sdk::Node parent = path.parent(0);
    xformNode = parent ? parent.impl() : nullptr;
    pathHash = path.hash();
    transform = path.transform(0.0);
}

// The count is 16 whatever is passed, so a non-null array must hold 16 pairs. A context that never
// comes through here reports zero channels.
void EvaluateContext::takeUvs(const math::Vec2f* uvChannels)
{
    uvCount = kUvChannelCount;
    uvArray = uvChannels ? uvChannels : kZeroUvs;
}

void EvaluateContext::takeFrame(const ShadingFrame& shadingFrame)
{
    hitFrame = shadingFrame;
    frameFromHit = true;
}

// The floats are copied, so the caller's array may be temporary. The flag makes localPosition()
// use them until setLocalPosition or a reset clears it.
void EvaluateContext::takePosition(const float point[3])
{
    for (int k = 0; k < 3; ++k)
        hitPosition[k] = point[k];
    positionFromHit = true;
}

void EvaluateContext::takeBounds(const float box[6])
{
    for (int k = 0; k < 6; ++k)
        hitBounds[k] = box[k];
    boundsFromHit = true;
}

// A translation sits in the last column of the instance's matrix and therefore in the last row of
// the result. A matrix taken from a path is already in that order and is returned as it is.
math::MatT<4, double> EvaluateContext::pathTransform() const
{
    // The instance applies its matrix to column vectors, the SDK's path
    // transform to row vectors: report it in the SDK's order.
    return matrixInstance ? math::transpose(matrixInstance->xform) : transform;
}

math::MatT<3, double> EvaluateContext::tangentFrame() const { return frameFromHit ? frameRows(hitFrame) : frame; }

math::PosT<3, double> EvaluateContext::localPosition() const
{
    return positionFromHit ? math::PosT<3, double>(hitPosition[0], hitPosition[1], hitPosition[2]) : position;
}

math::AabbT<double> EvaluateContext::bbox() const { return boundsFromHit ? widen(hitBounds) : bounds; }

// The scalar flag stays 0 from the reset, and the local position keeps its default because no
// point is passed. A null box leaves the all-zero one.
void EvaluateContext::initForDisplacement(const sdk::Path& path, const sdk::Input& boundInput,
                                          const math::Vec2f* uvChannels, const ShadingFrame& shadingFrame,
                                          const float box[6])
{
    reset(connectedOutput(inputOf(boundInput)));
    input = inputOf(boundInput);
    takePath(path);
    forNormal = 1;
    takeUvs(uvChannels);
    takeFrame(shadingFrame);
    if (box)
        takeBounds(box);
}

// No frame or box is passed, so after the reset nodes see the identity frame and an all-zero box.
void EvaluateContext::initForElement(const sdk::Path& path, const sdk::Input& boundInput,
                                     const math::Vec2f* uvChannels, const float point[3], bool scalar)
{
    reset(connectedOutput(inputOf(boundInput)));
    input = inputOf(boundInput);
    takePath(path);
    forScalar = scalar ? 1 : 0;
    takeUvs(uvChannels);
    if (point)
        takePosition(point);
}

// The point, UVs and mode flags stay as they were, so one hit can serve several inputs in turn. An
// input that is bound but unconnected gets a null output and record, yet the eval methods still
// query it.
void EvaluateContext::setInput(const sdk::Input& boundInput)
{
    if (!boundInput) {
        setOutput(nullptr);
        setData(nullptr);
        return;
    }
    input = inputOf(boundInput);
    const sdk::interfaces::IOutput* output = connectedOutput(input);
    setOutput(output);
    setData(recordOf(output));
}

// A null point or box keeps the value of the previous call instead of zeroing it; the frame is
// replaced each time.
void EvaluateContext::setShadingPoint(const Instance* instance, const math::Vec2f* uvChannels, const float point[3],
                                      const ShadingFrame& shadingFrame, const float box[6])
{
    takeInstance(instance);
    takeUvs(uvChannels);
    if (point)
        takePosition(point);
    takeFrame(shadingFrame);
    if (box)
        takeBounds(box);
}

void EvaluateContext::setHit(const Instance* instance, const math::Vec2f* uvChannels)
{
    takeInstance(instance);
    takeUvs(uvChannels);
}

void EvaluateContext::setShadingFrame(const ShadingFrame& shadingFrame) { takeFrame(shadingFrame); }

// The context passes itself to the getter, so nodes reached by the evaluation read the current
// point through the overrides.
double EvaluateContext::evalReal()
{
    double v = 0.0;
    // A getter that fails leaves the default.
    if (input)
        input->asReal(&v, true, this);
    return v;
}

float EvaluateContext::evalFloat() { return static_cast<float>(evalReal()); }

// For example, 1.7 and +infinity give 1, while -0.2 gives 0.
float EvaluateContext::evalUnitFloat()
{
    const float v = evalFloat();
    // Written so that NaN falls to 0 rather than passing the clamp.
    if (!(v > 0.0f))
        return 0.0f;
    return v < 1.0f ? v : 1.0f;
}

math::Vec3f EvaluateContext::evalVec3()
{
    math::Vec3d v(0.0, 0.0, 0.0);
    if (input)
        input->asVec3(&v, true, this);
    return math::Vec3f(float(v.x), float(v.y), float(v.z));
}

// Nothing is clamped: negative components and components above 1 reach the caller.
math::Vec3f EvaluateContext::evalRgb()
{
    math::RgbaT<double> c(0.0, 0.0, 0.0, 1.0);
    if (input)
        input->asRgba(&c, true, this);
    return math::Vec3f(float(c.r), float(c.g), float(c.b));
}

void EvaluateContext::evalRgb(float out[3])
{
    const math::Vec3f c = evalRgb();
    out[0] = c.x;
    out[1] = c.y;
    out[2] = c.z;
}

// ---- UV sources --------------------------------------------------------------

sdk::Input nodeInput(const sdk::Node& node, const char* name)
{
    const String n(name);
    if (!node || !node.hasInput(n))
        return sdk::Input();
    return node.input(n);
}

RgbSpectra rgbSpectraOf(const sdk::Node& node)
{
    // Empty handles carry through: no node gives an empty scene, then an empty settings node, then
    // an empty input, so the one test of choice covers all of these cases.
    sdk::Scene scene = node ? node.scene() : sdk::Scene();
    const sdk::Input choice = nodeInput(scene ? scene.settings() : sdk::Node(), "rgbSpectra");
    if (choice && choice.asString(true).compareNoCase(String("legacy")) == 0)
        return RgbSpectra::legacy;
    return RgbSpectra::matched;
}

// Example: the texture's uvCoord is fed by node A, whose uvCoord is fed by output "uv3" of a
// defaultUVs node. The first step moves to A, the second finds the source and returns A with
// channel 3.
sdk::Node findUvSource(const sdk::Node& textureNode, i64& outChannel)
{
    outChannel = -1;
    sdk::Node node = textureNode;
    // Connections cannot form cycles; the bound only keeps a damaged graph
    // from walking forever.
    for (int step = 0; step < 1024 && node; ++step) {
        const sdk::Input uvCoord = nodeInput(node, "uvCoord");
        if (!uvCoord || !uvCoord.connected())
            break;
        const sdk::Output source = uvCoord.output();
        const sdk::Node sourceNode = source.node();
        if (sourceNode.isTypeOf(String("defaultUVs"))) {
            const String name = source.name();
            const char* text = name.buf();
            if (text && std::strncmp(text, "uv", 2) == 0) {
                // strtol yields 0 when no digits follow, so "uv" means channel 0. "uv12" gives 12,
                // and "uv16" is out of range and falls back to 0.
                const long c = std::strtol(text + 2, nullptr, 10);
                outChannel = (c >= 0 && c <= 15) ? c : 0;
            } else {
                outChannel = 0;
            }
            return node;
        }
        if (sourceNode.isTypeOf(String("namedUV"))) {
            outChannel = -2;
            return node;
        }
        // Any other node type is passed through; if it has no connected uvCoord, the next step
        // ends the walk.
        node = sourceNode;
    }
    outChannel = -1;
    return sdk::Node();
}

} // namespace ox::tovra
