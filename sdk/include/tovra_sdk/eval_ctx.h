#pragma once
// The evaluation context that travels with every evaluation of a node output.
//
// It names the output being computed and the record of that output's node (the
// node's user data), and carries the shading situation; the base class gives
// neutral answers and a render engine derives from it. The virtual operations
// are in a fixed slot order shared with code built separately: never reorder
// them, only append. There is deliberately no virtual destructor.

#include <ox/export.h>
#include <ox/math.h>
#include <ox/types.h>

namespace ox::tovra_sdk {

namespace interfaces {
class INode;
class IOutput;
} // namespace interfaces

class OX_API EvalCtx {
public:
    EvalCtx() = default;
    // A context for output, with its node's record as data (null when the
    // output or its node is missing).
    explicit EvalCtx(const interfaces::IOutput* output);
    EvalCtx(const EvalCtx&) = default;
    EvalCtx(EvalCtx&&) = default;
    EvalCtx& operator=(const EvalCtx&) = default;
    EvalCtx& operator=(EvalCtx&&) = default;

    // The transform node placing the shaded instance, and its world matrix.
    virtual bool hasXform() const { return false; }
    virtual const interfaces::INode* xform() const { return nullptr; }
    virtual math::MatT<4, double> pathTransform() const { return math::MatT<4, double>::identity(); }
    virtual bool hasOutput() const { return m_output != nullptr; }
    virtual const interfaces::IOutput* output() const { return m_output; }
    // Per-context hash of the shaded instance.
    virtual u64 hash() const { return 0; }
    virtual bool hasData() const { return m_data != nullptr; }
    virtual const void* data() const { return hasData() ? m_data : nullptr; }
    // Whether the value is read as a scalar (an opacity) rather than a colour.
    virtual bool isForScalar() const { return false; }
    // Set while the displacement of a mesh is evaluated.
    virtual bool isForNormal() const { return false; }
    // Texture-coordinate channels; none in the base class.
    virtual u64 numUVs() const { return 0; }
    virtual const math::VecT<2, float>* uvs() const { return nullptr; }
    virtual void setUVs(const math::VecT<2, float>*) {}
    virtual math::AabbT<double> bbox() const { return math::AabbT<double>(); }
    virtual math::MatT<3, double> tangentFrame() const { return math::MatT<3, double>::identity(); }
    virtual math::PosT<3, double> localPosition() const { return math::PosT<3, double>(); }
    virtual void setTangentFrame(math::MatT<3, double>) {}
    virtual void setLocalPosition(math::PosT<3, double>) {}

    void setData(const void* data) { m_data = data; }

    // Points a context at another output (and its node's record) for the
    // length of a block; the saved state is written back on destruction, so
    // nested scopes return the context to exactly the state they found.
    class OX_API EvalScope {
    public:
        EvalScope(EvalCtx* ctx, const interfaces::IOutput* output);
        ~EvalScope();
        EvalScope(const EvalScope&) = default;
        EvalScope& operator=(const EvalScope&) = default;

    private:
        EvalCtx* m_ctx = nullptr;
        const interfaces::IOutput* m_savedOutput = nullptr;
        const void* m_savedData = nullptr;
    };

    // Points a context at another record for the length of a block.
    class OX_API DataScope {
    public:
        DataScope(EvalCtx* ctx, const void* data);
        ~DataScope();
        DataScope(const DataScope&) = default;
        DataScope& operator=(const DataScope&) = default;

    private:
        EvalCtx* m_ctx = nullptr;
        const void* m_savedData = nullptr;
    };

protected:
    void setOutput(const interfaces::IOutput* output) { m_output = output; }

private:
    const interfaces::IOutput* m_output = nullptr;
    const void* m_data = nullptr;
};

// The SDK's own context for sampling an output at a texture coordinate outside
// a render: one channel of coordinates is used, the local position is stored.
class OX_API SamplingEvalCtx : public EvalCtx {
public:
    static constexpr u64 channelCount = 16;

    SamplingEvalCtx() = default;
    explicit SamplingEvalCtx(const interfaces::IOutput* output) : EvalCtx(output) {}
    SamplingEvalCtx(const SamplingEvalCtx&) = default;
    SamplingEvalCtx(SamplingEvalCtx&&) = default;
    SamplingEvalCtx& operator=(const SamplingEvalCtx&) = default;
    SamplingEvalCtx& operator=(SamplingEvalCtx&&) = default;

    void setUV0(math::VecT<2, double> uv)
    {
        m_uvs[0] = math::VecT<2, float>(static_cast<float>(uv.x), static_cast<float>(uv.y));
    }

    u64 numUVs() const override { return 1; }
    const math::VecT<2, float>* uvs() const override { return m_uvs; }
    math::PosT<3, double> localPosition() const override { return m_localPosition; }
    void setLocalPosition(math::PosT<3, double> position) override { m_localPosition = position; }

private:
    math::VecT<2, float> m_uvs[channelCount] = {};
    math::PosT<3, double> m_localPosition;
};

} // namespace ox::tovra_sdk
