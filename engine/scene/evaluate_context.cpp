/*
 * Feeds the node library with the state of one shaded hit and turns its answers into plain floats
 * and vectors. setHit or the constructor loads the instance and UV channels, setInput then picks
 * what to evaluate, and the eval methods pass this context to the input, which reads the hit back
 * through the overrides. Without an instance, an input or a successful evaluation, results fall
 * back to zero, null or identity. The two free functions at the end work on the node graph alone.
 */
#include "engine/scene/evaluate_context.h"

#include <cstdlib>
#include <cstring>

#include <tovra_sdk/interfaces/iinput.h>
#include <tovra_sdk/interfaces/inode.h>
#include <tovra_sdk/interfaces/ioutput.h>

#include "engine/scene/render_instance.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

EvaluateContext::EvaluateContext() = default;

EvaluateContext::EvaluateContext(const Instance* instance, const math::Vec2f* uvChannels, bool scalar)
{
    setHit(instance, uvChannels);
    forScalar = scalar ? 1 : 0;
}

// Only the instance and the UVs change here: the input, the mode bytes and the tangent frame keep
// their previous values, so a caller that needs a new frame calls setShadingFrame as well.
void EvaluateContext::setHit(const Instance* instance, const math::Vec2f* uvChannels)
{
    instance_ = instance;
    setUVs(uvChannels);
}

void EvaluateContext::setUVs(const math::Vec2f* uvs)
{
    // A non-null pointer must reach kUvChannelCount elements, since the whole array is copied
    // whatever channels the hit uses.
    if (uvs)
        std::memcpy(static_cast<void*>(uvs_), uvs, sizeof(uvs_));
    else
        std::memset(static_cast<void*>(uvs_), 0, sizeof(uvs_));
}

void EvaluateContext::setInput(const sdk::Input& input)
{
    input_ = const_cast<sdk::interfaces::IInput*>(input.impl());
    const sdk::interfaces::IOutput* output = input_ && input_->connected() ? input_->output() : nullptr;
    // Output and data are set even when null, so nothing of the previously connected input
    // survives into this evaluation.
    setOutput(output);
    sdk::interfaces::INode* node = output ? const_cast<sdk::interfaces::IOutput*>(output)->node() : nullptr;
    setData(node ? node->data() : nullptr);
}

float EvaluateContext::evalFloat()
{
    if (!input_)
        return 0.0f;
    double v = 0.0;
    if (!input_->asReal(&v, true, this))
        return 0.0f;
    return static_cast<float>(v);
}

float EvaluateContext::evalUnitFloat()
{
    const float v = evalFloat();
    // Written so that NaN falls to 0.
    if (!(v > 0.0f))
        return 0.0f;
    return v < 1.0f ? v : 1.0f;
}

math::Vec3f EvaluateContext::evalVec3()
{
    if (!input_)
        return math::Vec3f();
    math::Vec3d v;
    if (!input_->asVec3(&v, true, this))
        return math::Vec3f();
    return math::Vec3f(float(v.x), float(v.y), float(v.z));
}

void EvaluateContext::evalRgb(float out[3])
{
    // Cleared before the checks, so both early returns leave the caller with black instead of
    // unset values.
    out[0] = out[1] = out[2] = 0.0f;
    if (!input_)
        return;
    math::RgbaT<double> c;
    if (!input_->asRgba(&c, true, this))
        return;
    out[0] = static_cast<float>(c.r);
    out[1] = static_cast<float>(c.g);
    out[2] = static_cast<float>(c.b);
}

void EvaluateContext::setShadingFrame(const ShadingFrame& frame)
{
    math::MatT<3, double> m;
    m.m[0] = math::Vec3d(frame.tangent.x, frame.tangent.y, frame.tangent.z);
    m.m[1] = math::Vec3d(frame.bitangent.x, frame.bitangent.y, frame.bitangent.z);
    m.m[2] = math::Vec3d(frame.normal.x, frame.normal.y, frame.normal.z);
    tangentFrame_ = m;
}

bool EvaluateContext::hasXform() const { return instance_ && instance_->xformNode; }

const sdk::interfaces::INode* EvaluateContext::xform() const
{
    return instance_ ? instance_->xformNode : nullptr;
}

math::MatT<4, double> EvaluateContext::pathTransform() const
{
    // The instance applies its matrix to column vectors, the SDK's path
    // transform to row vectors: report it in the SDK's order.
    return instance_ ? math::transpose(instance_->xform) : math::MatT<4, double>::identity();
}

u64 EvaluateContext::hash() const { return instance_ ? instance_->pathHash : 0; }

// ---- UV sources --------------------------------------------------------------

sdk::Input nodeInput(const sdk::Node& node, const char* name)
{
    const String n(name);
    if (!node || !node.hasInput(n))
        return sdk::Input();
    return node.input(n);
}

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
                // strtol stops at the first non-digit: "uv3" gives 3, a bare "uv" gives 0, and
                // "uv16" is out of range and falls back to 0.
                const long c = std::strtol(text + 2, nullptr, 10);
                outChannel = (c >= 0 && c <= 15) ? c : 0;
            } else {
                outChannel = 0;
            }
            // The consumer is returned, not the source: if a texture reads from node A and A reads
            // from output "uv3", the result is A with channel 3.
            return node;
        }
        if (sourceNode.isTypeOf(String("namedUV"))) {
            outChannel = -2;
            return node;
        }
        node = sourceNode;
    }
    outChannel = -1;
    return sdk::Node();
}

} // namespace ox::tovra
