// Node conversion: a node replaced by a new node of another type that takes
// over its values, connections and place in the graph, as one undo step.

#include <ox/log.h>

#include "attributes/input.h"
#include "graph/node.h"
#include "attributes/output.h"
#include "textures/pbr_texture_set.h"
#include "graph/scene.h"
#include "graph/scene_convert.h"

namespace ox::tovra_sdk::impl {

namespace {

bool isContainer(impl::Input* input)
{
    return input->valueType() == AttrType::Array || input->valueType() == AttrType::Object;
}

// The input of node named name with type, or null (no message).
impl::Input* typedInput(impl::Node* node, const char* name, AttrType type)
{
    if (!node || !node->hasInput(String(name), type))
        return nullptr;
    return node->findNamedInput(String(name), false);
}

// The node feeding input through its connection, or null.
impl::Node* feedingNode(impl::Input* input)
{
    impl::Output* out = input ? input->connectedOutput() : nullptr;
    return out ? out->ownerNode() : nullptr;
}

// The member "name" of the object input "object" of node, or null.
impl::Input* member(impl::Node* node, const char* object, const char* name)
{
    impl::Input* in = typedInput(node, object, AttrType::Object);
    if (!in)
        return nullptr;
    return static_cast<const impl::Input*>(in)->input(String(name));
}

// A principled or uber material becoming a PBR material: the normal map's
// settings, the base colour's texture file and the specular index carry over.
void convertToPbr(impl::Node* from, impl::Node* to)
{
    if (impl::Node* normalMap = feedingNode(typedInput(from, "normal", AttrType::Null))) {
        if (impl::Input* flip = typedInput(normalMap, "flipGreen", AttrType::Bool))
            if (impl::Input* target = typedInput(to, "normalFlipGreen", AttrType::Null))
                target->set(static_cast<interfaces::IInput*>(flip));
        if (impl::Input* strength = typedInput(normalMap, "strength", AttrType::Real))
            if (impl::Input* target = typedInput(to, "normalStrength", AttrType::Null))
                target->set(static_cast<interfaces::IInput*>(strength));
    }
    if (impl::Node* texture = feedingNode(member(from, "base", "color"))) {
        if (texture->isPath()) {
            to->setPath(texture->asPath());
            impl::Input* uv = typedInput(to, "uvCoord", AttrType::Null);
            impl::Input* textureUv = typedInput(texture, "uvCoord", AttrType::Null);
            if (uv && textureUv)
                uv->connect(textureUv->connectedOutput());
        }
    }
    if (impl::Input* specularity = typedInput(to, "specularity", AttrType::Null)) {
        double ior = 0.0;
        if (impl::Input* in = member(from, "specular", "ior"))
            in->asReal(&ior, false, nullptr);
        specularity->setReal(ior - 1.0);
    }
}

String definitionLabel(Scene* scene, impl::Node* node)
{
    if (scene)
        if (impl::Node* def = scene->lookupDef(node->m_type))
            return def->label(String("auto"));
    return node->label(String("auto"));
}

} // namespace

bool conversionAccepts(AttrType source, AttrType target)
{
    if (isScalarType(source))
        return isScalarType(target) || target == AttrType::Real;
    if (source == AttrType::Real)
        return target == AttrType::Int || target == AttrType::UInt || target == AttrType::Real ||
               isVectorType(target);
    if (isVectorType(source))
        return isVectorType(target);
    if (isMatrixType(source))
        return isMatrixType(target);
    return source == target;
}

void copyInput(Input* source, Input* target, bool createMissing)
{
    if (!source || !target)
        return;
    if (source->nameRef() == String("preview"))
        return;
    if (conversionAccepts(source->valueType(), target->valueType())) {
        target->connect(source->connectedOutput());
        // Arrays and objects have no value of their own: their children follow.
        if (!isContainer(source))
            target->set(static_cast<interfaces::IInput*>(source));
    }
    // A node-valued input lists the inputs of the node it holds as children;
    // those belong to that node, not to this input.
    if (!isContainer(source) || !isContainer(target))
        return;
    const bool intoArray = target->valueType() == AttrType::Array;
    for (u64 i = 0; i < source->inputCount(); ++i) {
        Input* child = source->input(i);
        if (!child)
            continue;
        Input* match = nullptr;
        if (intoArray) {
            // Elements are matched by position; a shorter array grows.
            if (createMissing)
                while (target->inputCount() <= i && target->appendElement()) {
                }
            match = target->inputCount() > i ? target->input(i) : nullptr;
        } else {
            const Input* constTarget = target;
            match = constTarget->input(child->nameRef());
            if (!match && createMissing) {
                match = child->valueType() == AttrType::Array
                            ? target->createArray(child->nameRef(), child->arrayType())
                            : target->createInput(child->nameRef(), child->valueType());
            }
        }
        if (match)
            copyInput(child, match, createMissing);
    }
}

void copyInputsForConversion(Node* from, Node* to)
{
    if (!from || !to)
        return;
    impl::Node* fromDef = from->m_scene ? from->m_scene->lookupDef(from->m_type) : nullptr;
    impl::Node* toDef = to->m_scene ? to->m_scene->lookupDef(to->m_type) : nullptr;
    // A snapshot: copying may add inputs to from's neighbours, never to from,
    // but the list must not shift under the loop either way.
    const ds::Vector<Input*> inputs = from->m_inputs;
    for (Input* in : inputs) {
        const String& name = in->nameRef();
        const bool addedToNode = !fromDef || !fromDef->hasInput(name);
        const bool sharedType = toDef && toDef->hasInput(name);
        if (!addedToNode && !sharedType)
            continue;
        Input* target = to->findNamedInput(name, false);
        if (!target)
            target = in->valueType() == AttrType::Array ? to->createArray(name, in->arrayType())
                                                        : to->createInput(name, in->valueType());
        if (target)
            copyInput(in, target, true);
    }
}

void moveConnections(Node* from, Node* to)
{
    if (!from || !to)
        return;
    for (Output* out : from->m_outputs) {
        if (!to->hasOutput(out->nameRef()))
            continue;
        Output* replacement = to->findNamedOutput(out->nameRef(), false);
        // Connecting takes each input off the old output: work on a copy.
        ds::Vector<interfaces::IInput*> fed;
        for (u64 i = 0; i < out->inputCount(); ++i)
            fed.push_back(out->input(i));
        for (interfaces::IInput* in : fed)
            replacement->connect(in);
    }
}

Input* primaryColorInput(Node* node)
{
    if (!node)
        return nullptr;
    for (const char* name : {"color", "reflectance", "transmittance"})
        if (impl::Input* in = typedInput(node, name, AttrType::Rgba))
            return in;
    impl::Input* base = typedInput(node, "base", AttrType::Object);
    if (base && base->hasInput(String("color"), AttrType::Rgba))
        return static_cast<const impl::Input*>(base)->input(String("color"));
    return nullptr;
}

tovra_sdk::Node Scene::convertNode(tovra_sdk::Node handle, const String& type)
{
    impl::Node* node = nodeOf(handle);
    if (!node) {
        ox::logError("Cannot convert null node to type '%s'.", type.buf());
        return {};
    }
    if (node->m_type == type)
        return handle;
    if (!node->m_scene) {
        ox::logError("Cannot convert %s, as it has no parent scene.", node->m_name.buf());
        return {};
    }
    if (node->m_scene != this) {
        ox::logError("Cannot convert %s from scene %llu in scene %llu.", node->m_name.buf(),
                     static_cast<unsigned long long>(node->m_scene->id), static_cast<unsigned long long>(id));
        return {};
    }
    if (!lookupDef(type)) {
        ox::logError("Cannot convert %s to unknown node type '%s'.", node->m_name.buf(), type.buf());
        return {};
    }

    pushEventGroup();
    pushUndoGroup();
    tovra_sdk::Node created = createNode(type, String(), String());
    impl::Node* replacement = nodeOf(created);
    if (!replacement) {
        popChangeGroups(String(), String());
        return {};
    }
    // The old node stays alive through its removal for the texts below.
    const tovra_sdk::Node keep(node);

    copyInputsForConversion(node, replacement);
    moveConnections(node, replacement);
    ds::Vector<impl::Node*> others;
    {
        std::lock_guard<std::recursive_mutex> lock(nodesMutex);
        others = nodeList;
    }
    redirectReferences(others, node, replacement);

    const bool fromPbr = node->isTypeOf(String("pbr"));
    const bool fromLayered = node->isTypeOf(String("principled")) || node->isTypeOf(String("uber"));
    const bool toPbr = replacement->isTypeOf(String("pbr"));
    const bool toLayered = replacement->isTypeOf(String("principled")) || replacement->isTypeOf(String("uber"));
    if (fromPbr && toLayered) {
        convertPbrMaterial(this, node, replacement);
    } else if (fromLayered && toPbr) {
        convertToPbr(node, replacement);
    } else {
        impl::Input* oldColor = primaryColorInput(node);
        impl::Input* newColor = primaryColorInput(replacement);
        if (oldColor && newColor) {
            newColor->set(static_cast<interfaces::IInput*>(oldColor));
            newColor->connect(oldColor->connectedOutput());
        }
    }
    if (toPbr)
        if (impl::Input* normal = typedInput(replacement, "normal", AttrType::Null))
            normal->disconnect();

    notifyNodeConverted(node, replacement);
    // The node itself: inside a rename batch its name may lead elsewhere.
    removeNode(keep);

    popUndoGroup(String::format("Convert %s to %s", node->displayName().buf(),
                                definitionLabel(this, replacement).buf()),
                 String::format("Convert %s to %s", replacement->displayName().buf(),
                                definitionLabel(this, node).buf()));
    popEventGroup();
    return created;
}

} // namespace ox::tovra_sdk::impl
