#pragma once
// EvaluateContext: the engine's evaluation context. Each worker thread keeps
// one; a material points it at one of its node inputs (setInput), sets the two
// evaluation-mode bytes and evaluates the input at the current hit: the
// context answers the node library's questions about the shaded instance, its
// UV channels and its tangent frame.
//
// Constant (unconnected) inputs read their stored value; connected ones are
// evaluated through the node library with this context. The context never
// copies SDK handles while shading (no reference counting per hit): it keeps
// the input's interface pointer, and the material that owns the handle keeps
// the input alive.

#include <ox/math.h>
#include <ox/types.h>

#include <tovra_sdk/eval_ctx.h>
#include <tovra_sdk/handles.h>

#include "engine/geometry/hit.h"
#include "engine/geometry/shading_frame.h"

namespace ox::tovra {

struct Instance;

class EvaluateContext : public tovra_sdk::EvalCtx {
public:
    // A context without instance, UVs or input (UV channels all zero).
    EvaluateContext();

    // The shading form: a context for one input at a hit of instance (its
    // transform node, path hash and world matrix; may be null) with the hit's
    // 16 UV channels (null: all zero) and the scalar flag.
    EvaluateContext(const Instance* instance, const math::Vec2f* uvChannels, bool scalar);

    EvaluateContext(const EvaluateContext&) = default;
    EvaluateContext& operator=(const EvaluateContext&) = default;

    // Points the context at an input: keeps the input, the output connected
    // to it and that output's node record. An empty handle leaves the context
    // without an input. The caller keeps the handle alive while evaluating.
    void setInput(const tovra_sdk::Input& input);
    bool hasInput() const { return input_ != nullptr; }

    // The two evaluation-mode bytes, written together before an evaluation:
    // (1, 0) for a scalar input, (0, 1) for the normal input, (0, 0) for a
    // colour.
    void setEvaluationMode(u8 scalar, u8 normal)
    {
        forScalar = scalar;
        forNormal = normal;
    }

    // The input evaluated as a real, clamped to [0, 1] (NaN gives 0); 0
    // without an input or when the evaluation fails.
    float evalUnitFloat();
    // The input evaluated as a real, unclamped; 0 without an input.
    float evalFloat();
    // The input evaluated as a 3-vector; zero without an input.
    math::Vec3f evalVec3();
    // The input evaluated as an RGBA colour; its red, green and blue as f32.
    // Zero without an input.
    void evalRgb(float out[3]);

    // Stores the shading frame as the context's tangent frame (rows tangent,
    // bitangent, normal), so that later evaluations (normal maps) work
    // relative to it.
    void setShadingFrame(const ShadingFrame& frame);

    // Moves the context to another instance and set of UV channels (the
    // solver does this per hit).
    void setHit(const Instance* instance, const math::Vec2f* uvChannels);

    // ---- answers to the node library -------------------------------------
    bool hasXform() const override;
    const tovra_sdk::interfaces::INode* xform() const override;
    math::MatT<4, double> pathTransform() const override;
    u64 hash() const override;
    bool isForScalar() const override { return forScalar != 0; }
    bool isForNormal() const override { return forNormal != 0; }
    u64 numUVs() const override { return kUvChannelCount; }
    const math::Vec2f* uvs() const override { return uvs_; }
    void setUVs(const math::Vec2f* uvs) override;
    math::MatT<3, double> tangentFrame() const override { return tangentFrame_; }
    void setTangentFrame(math::MatT<3, double> frame) override { tangentFrame_ = frame; }
    math::PosT<3, double> localPosition() const override { return localPosition_; }
    void setLocalPosition(math::PosT<3, double> position) override { localPosition_ = position; }

    u8 forScalar = 0;
    u8 forNormal = 0;

private:
    tovra_sdk::interfaces::IInput* input_ = nullptr;
    const Instance* instance_ = nullptr;
    math::Vec2f uvs_[kUvChannelCount] = {};
    math::MatT<3, double> tangentFrame_ = math::MatT<3, double>::identity();
    math::PosT<3, double> localPosition_;
};

// The UV source of a texture node: follows the node's "uvCoord" input through
// the connected nodes. A "defaultUVs" node gives the channel of the output
// used ("uv0" to "uv15": 0 to 15), a "namedUV" node gives -2; any other node
// continues the walk through its own "uvCoord". Returns the last node on the
// walk (the one whose "uvCoord" led to the source) with the channel in
// outChannel, or an empty handle with -1 when the walk ends without a source.
tovra_sdk::Node findUvSource(const tovra_sdk::Node& textureNode, i64& outChannel);

// The input of that name, or an empty handle when the node has none (never
// creates an input and logs nothing).
tovra_sdk::Input nodeInput(const tovra_sdk::Node& node, const char* name);

} // namespace ox::tovra
