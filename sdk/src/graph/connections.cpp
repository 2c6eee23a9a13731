// Connections between outputs and inputs, from either side.
//
// An input has at most one connected output (a plain back pointer); the output
// lists its inputs with one reference each. Every change of a connection is
// announced to the input's node, which marks itself dirty and lets its
// observers and the undo history know.

#include <ox/log.h>

#include "attributes/input.h"
#include "graph/node.h"
#include "graph/pending_links.h"
#include "graph/scene.h"
#include "attributes/output.h"
#include "attributes/value.h"

namespace ox::tovra_sdk::impl {

namespace {

// Whether input's node is upstream of output's node, i.e. whether feeding
// input from output would close a loop through the graph.
bool wouldCloseCycle(Node* inputNode, Node* outputNode, PendingLinks* links)
{
    return links ? links->closesCycle(inputNode, outputNode) : outputNode->dependsOn(inputNode);
}

const char* typeNameOf(AttrType type) { return attrTypeName(type); }

} // namespace

// ---- checks shared by both sides --------------------------------------------

bool Output::connectionAllowed(Input* input, Output* output, PendingLinks* links)
{
    if (!input || !output || !output->m_node || !input->m_node ||
        input->m_node == output->m_node)
        return false;
    if (input->m_node->m_scene != output->m_node->m_scene)
        return false;
    if (!typesCompatible(output->m_type, input->m_value.type))
        return false;
    return !wouldCloseCycle(input->m_node, output->m_node, links);
}

bool Output::link(Input* input, PendingLinks* links)
{
    Output* old = input->m_output;
    if (!links && input->m_node && input->m_node->m_scene)
        input->m_node->m_scene->countLinkChange();
    u64 oldEntries = 0;
    if (old)
        oldEntries = old->unlist(input);

    input->incRef();
    m_inputs.push_back(input);
    input->m_output = this;

    if (input->m_node)
        input->m_node->notifyInputConnected(input, this, old);

    // The old output's reference goes last, after the input is held here.
    for (u64 i = 0; i < oldEntries; ++i)
        input->decRef();
    return true;
}

u64 Output::unlist(Input* input) { return m_inputs.erase(input); }

// ---- output side ------------------------------------------------------------

bool Output::canConnect(interfaces::IInput* input)
{
    return connectionAllowed(static_cast<Input*>(input), this);
}

bool Output::connect(interfaces::IInput* iinput)
{
    Input* input = static_cast<Input*>(iinput);
    if (!input || !input->m_node || !m_node || input->m_node == m_node)
        return false;
    if (m_inputs.contains(input))
        return true;
    if (input->m_node->m_scene != m_node->m_scene) {
        logError("Cannot connect %s '%s' to %s '%s': different scenes.",
                 typeNameOf(input->m_value.type), input->m_path.buf(), typeNameOf(m_type),
                 m_path.buf());
        return false;
    }
    if (!typesCompatible(m_type, input->m_value.type)) {
        logError("Cannot connect %s '%s' to %s '%s': incompatible types.",
                 typeNameOf(input->m_value.type), input->m_path.buf(), typeNameOf(m_type),
                 m_path.buf());
        return false;
    }
    if (!connectionAllowed(input, this)) {
        logError("Cannot connect '%s' to '%s': would create a cycle.", input->m_path.buf(),
                 m_path.buf());
        return false;
    }
    return link(input);
}

void Output::disconnect(interfaces::IInput* iinput)
{
    Input* input = static_cast<Input*>(iinput);
    if (!input)
        return;
    const u64 removed = unlist(input);
    if (removed == 0)
        return;
    if (input->m_output == this)
        input->m_output = nullptr;
    if (input->m_node)
        input->m_node->notifyInputConnected(input, nullptr, this);
    // May destroy the input when nothing else holds it.
    for (u64 i = 0; i < removed; ++i)
        input->decRef();
}

bool Output::connected() { return !m_inputs.empty(); }

bool Output::connectedTo(interfaces::IInput* input)
{
    return input && m_inputs.contains(static_cast<Input*>(input));
}

u64 Output::inputCount() { return m_inputs.size(); }

interfaces::IInput* Output::input(u64 index)
{
    if (index >= m_inputs.size()) {
        logError("Index (%s) out of range for %s '%s' [count=%s].", String::format(index).buf(),
                 typeNameOf(m_type), m_name.buf(), String::format(m_inputs.size()).buf());
        return nullptr;
    }
    return m_inputs[index];
}

// ---- input side -------------------------------------------------------------

bool Input::canConnect(interfaces::IOutput* output)
{
    return Output::connectionAllowed(this, static_cast<Output*>(output));
}

bool Input::connect(interfaces::IOutput* ioutput) { return connect(static_cast<Output*>(ioutput), nullptr); }

bool Input::connect(Output* output, PendingLinks* links)
{
    if (output == m_output)
        return true;
    if (!output) {
        disconnect();
        return true;
    }
    Node* outputNode = output->ownerNode();
    if (!m_node || !outputNode || m_node == outputNode)
        return false;
    if (output->connectedTo(this))
        return true;
    if (m_node->m_scene != outputNode->m_scene) {
        logError("Cannot connect %s '%s' to %s '%s', they are in different scenes.",
                 typeNameOf(m_value.type), m_path.buf(), typeNameOf(output->type()),
                 output->pathRef().buf());
        return false;
    }
    if (!typesCompatible(output->type(), m_value.type)) {
        logError("Cannot connect %s '%s' to %s '%s', they have incompatible types.",
                 typeNameOf(m_value.type), m_path.buf(), typeNameOf(output->type()),
                 output->pathRef().buf());
        return false;
    }
    if (!Output::connectionAllowed(this, output, links)) {
        logError("Cannot connect '%s' to '%s', it would create a cycle.", m_path.buf(),
                 output->pathRef().buf());
        return false;
    }
    return output->link(this, links);
}

bool Input::disconnect()
{
    Output* output = m_output;
    if (!output)
        return false;
    if (m_node)
        m_node->setDirty(true);
    m_output = nullptr;
    // The output announces the change and drops its reference, which may
    // destroy this input: nothing of it is touched afterwards.
    output->disconnect(this);
    return true;
}

bool Input::connected() { return m_output != nullptr; }

interfaces::IOutput* Input::output() { return m_output; }

} // namespace ox::tovra_sdk::impl
