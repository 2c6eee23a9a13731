#pragma once
// EvaluateContext: the engine's evaluation context. Whenever the engine needs
// the value of a node input that a node network may drive (a texture feeding
// a colour, a map feeding a displacement), it builds or re-targets one of
// these and passes it down to the SDK's typed getters, which hand it to the
// node library: the nodes read the shading point from it (instance transform
// node, path hash, UV channels, path transform, tangent frame, box, local
// position).
//
// The record is a plain value: it owns nothing and every pointer in it refers
// to data its creator keeps alive. It never copies SDK handles while shading
// (no reference counting per hit): it keeps the input's interface pointer,
// and whoever owns the handle keeps the input alive. Solvers keep one per
// in-flight sample and re-target it after every hit (setShadingPoint).

#include <ox/math.h>
#include <ox/types.h>

#include <tovra_sdk/eval_ctx.h>
#include <tovra_sdk/handles.h>

#include "engine/geometry/hit.h"
#include "engine/geometry/shading_frame.h"
#include "engine/spectral/rgb_basis.h"

namespace ox::tovra {

struct Instance;

class EvaluateContext final : public tovra_sdk::EvalCtx {
public:
    // A context for plain evaluation of an output (null: none): no instance,
    // no UV channels, identity transforms, an all-zero box.
    EvaluateContext();
    explicit EvaluateContext(const tovra_sdk::interfaces::IOutput* output);
    explicit EvaluateContext(const tovra_sdk::Output& output);

    // Node preparation of the normal map node: the input bound, 16 UV
    // channels, and the fixed hash of the text "hash" as the path hash.
    EvaluateContext(const tovra_sdk::Input& input, const math::Vec2f* uvChannels);

    // The shading form: one input at a hit of instance (its transform node,
    // path hash and world matrix; may be null) with the hit's 16 UV channels
    // (null: all zero) and the scalar flag.
    EvaluateContext(const Instance* instance, const tovra_sdk::Input& input, const math::Vec2f* uvChannels,
                    bool scalar);
    // The same without an input yet (bound later with setInput).
    EvaluateContext(const Instance* instance, const math::Vec2f* uvChannels, bool scalar);

    EvaluateContext(const EvaluateContext&) = default;
    EvaluateContext& operator=(const EvaluateContext&) = default;

    // Mesh displacement: the context is reset and bound to input at a point
    // of the mesh under path (its first parent as the transform node, its
    // hash and world matrix), with 16 UV channels, the point's frame and the
    // mesh's object-space box (minimum x, y, z, then maximum x, y, z). Nodes
    // see isForNormal. The path is read here once; a caller displacing many
    // points under one path may re-target only UVs, frame and position.
    void initForDisplacement(const tovra_sdk::Path& path, const tovra_sdk::Input& input,
                             const math::Vec2f* uvChannels, const ShadingFrame& frame, const float box[6]);

    // Element scattering: the context is reset and bound to input at an
    // object-space position under path, with 16 UV channels and the scalar
    // flag.
    void initForElement(const tovra_sdk::Path& path, const tovra_sdk::Input& input, const math::Vec2f* uvChannels,
                        const float position[3], bool scalar);

    // Points the context at an input: keeps the input, the output connected
    // to it and that output's node record. An empty handle clears output and
    // record and keeps the input bound before (callers bind connected inputs
    // only). The caller keeps the handle alive while evaluating.
    void setInput(const tovra_sdk::Input& input);
    bool hasInput() const { return input != nullptr; }

    // The two evaluation-mode bytes, written together before an evaluation:
    // (1, 0) for a scalar input, (0, 1) for the normal input, (0, 0) for a
    // colour.
    void setEvaluationMode(u8 scalar, u8 normal)
    {
        forScalar = scalar;
        forNormal = normal;
    }

    // Moves the context to the shading point of a hit: the instance's
    // transform node, hash and matrix, 16 UV channels, the hit point in the
    // instance's object space, its frame and the object-space box. Output,
    // record, input and the two flags stay.
    void setShadingPoint(const Instance* instance, const math::Vec2f* uvChannels, const float position[3],
                         const ShadingFrame& frame, const float box[6]);

    // Only the instance and the UV channels of a hit (frame, position and box
    // stay).
    void setHit(const Instance* instance, const math::Vec2f* uvChannels);

    // Stores the shading frame as the tangent frame (rows tangent, bitangent,
    // normal), so that later evaluations (normal maps) work relative to it.
    void setShadingFrame(const ShadingFrame& frame);

    // The bound input evaluated as a real, clamped to [0, 1] (NaN gives 0);
    // 0 without an input or when the evaluation fails.
    float evalUnitFloat();
    // The bound input as a real, unclamped; 0 without an input.
    float evalFloat();
    double evalReal();
    // The bound input as a 3-vector; zero without an input.
    math::Vec3f evalVec3();
    // The bound input as an RGBA colour: its red, green and blue (alpha
    // dropped). Zero without an input.
    math::Vec3f evalRgb();
    void evalRgb(float out[3]);

    // ---- answers to the node library -------------------------------------
    bool hasXform() const override { return xformNode != nullptr; }
    const tovra_sdk::interfaces::INode* xform() const override { return xformNode; }
    math::MatT<4, double> pathTransform() const override;
    u64 hash() const override { return pathHash; }
    bool isForScalar() const override { return forScalar != 0; }
    bool isForNormal() const override { return forNormal != 0; }
    u64 numUVs() const override { return uvCount; }
    const math::Vec2f* uvs() const override { return uvArray; }
    void setUVs(const math::Vec2f* uvChannels) override { uvArray = uvChannels; }
    math::AabbT<double> bbox() const override;
    math::MatT<3, double> tangentFrame() const override;
    math::PosT<3, double> localPosition() const override;
    void setTangentFrame(math::MatT<3, double> m) override
    {
        frame = m;
        frameFromHit = false;
    }
    void setLocalPosition(math::PosT<3, double> p) override
    {
        position = p;
        positionFromHit = false;
    }

    // ---- the shading point ------------------------------------------------
    const tovra_sdk::interfaces::INode* xformNode = nullptr; // not owned
    tovra_sdk::interfaces::IInput* input = nullptr;         // not owned
    u64 pathHash = 0;
    u8 forScalar = 0;
    u8 forNormal = 0;
    u64 uvCount = 0;
    const math::Vec2f* uvArray = nullptr; // not owned

private:
    // Every hit moves the context, but only node networks read the matrix,
    // frame, position and box, and most materials have none: a hit keeps the
    // instance and its own floats, and the getters widen them when asked.
    // Nothing is cached, so the getters stay const and the context needs no
    // more care than before (each in-flight sample owns its own).
    const Instance* matrixInstance = nullptr; // not owned; its matrix, transposed, is the path transform
    bool frameFromHit = false;                // hitFrame, else frame
    bool positionFromHit = false;             // hitPosition, else position
    bool boundsFromHit = false;               // hitBounds, else bounds
    ShadingFrame hitFrame;
    float hitPosition[3] = {0.0f, 0.0f, 0.0f};
    float hitBounds[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    math::MatT<4, double> transform = math::MatT<4, double>::identity(); // in the SDK path's order
    math::MatT<3, double> frame = math::MatT<3, double>::identity();     // rows tangent, bitangent, normal
    math::AabbT<double> bounds;           // all zeros until a box is given
    math::PosT<3, double> position;

    void takeFrame(const ShadingFrame& shadingFrame);
    void takePosition(const float point[3]);
    void takeBounds(const float box[6]);
    // Back to the defaults with output (and its node's record) bound.
    void reset(const tovra_sdk::interfaces::IOutput* output);
    // The instance's node, hash and matrix (transposed to the SDK's order).
    void takeInstance(const Instance* instance);
    // The path's first parent, hash and world matrix at time 0.
    void takePath(const tovra_sdk::Path& path);
    // 16 channels; a missing array reads as zeros.
    void takeUvs(const math::Vec2f* uvChannels);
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

// The basis sets that turn RGB colours into spectra in the scene the node
// belongs to: its render settings' "rgbSpectra" ("legacy", in any case, selects
// the legacy sets; any other value, no settings or no scene the matched ones).
RgbSpectra rgbSpectraOf(const tovra_sdk::Node& node);

} // namespace ox::tovra
