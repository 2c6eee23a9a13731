// The base evaluation context and its scopes.

#include <tovra_sdk/eval_ctx.h>

#include <tovra_sdk/interfaces/ioutput.h>

#include <tovra_sdk/interfaces/inode.h>

namespace ox::tovra_sdk {

namespace {

// The record of output's node, or null when either is missing.
const void* nodeDataOf(const interfaces::IOutput* output)
{
    if (!output)
        return nullptr;
    // Reading the node does not change the output; the interface is not const.
    interfaces::INode* node = const_cast<interfaces::IOutput*>(output)->node();
    return node ? node->data() : nullptr;
}

} // namespace

EvalCtx::EvalCtx(const interfaces::IOutput* output) : m_output(output), m_data(nodeDataOf(output))
{
}

EvalCtx::EvalScope::EvalScope(EvalCtx* ctx, const interfaces::IOutput* output) : m_ctx(ctx)
{
    if (!m_ctx)
        return;
    // Saved through the virtual getters, restored into the fields directly.
    m_savedOutput = m_ctx->output();
    m_ctx->m_output = output;
    m_savedData = m_ctx->data();
    m_ctx->m_data = nodeDataOf(output);
}

EvalCtx::EvalScope::~EvalScope()
{
    if (!m_ctx)
        return;
    m_ctx->m_output = m_savedOutput;
    m_ctx->m_data = m_savedData;
}

EvalCtx::DataScope::DataScope(EvalCtx* ctx, const void* data) : m_ctx(ctx)
{
    if (!m_ctx)
        return;
    m_savedData = m_ctx->data();
    m_ctx->m_data = data;
}

EvalCtx::DataScope::~DataScope()
{
    if (m_ctx)
        m_ctx->m_data = m_savedData;
}

} // namespace ox::tovra_sdk
