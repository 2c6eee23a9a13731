// impl::Node: the type's procedures and the per-node record they keep, binding
// them from a node library, copying a node from its type's definition node,
// path nodes, the modifier pass support, and the services a node forwards to
// its scene and to the writers.

#include "graph/node.h"

#include <ox/log.h>
#include <ox/path.h>

#include <tovra_sdk/handles.h>

#include "attributes/input.h"
#include "files/kfa.h"
#include "attributes/output.h"
#include "graph/scene.h"
#include "defs/sdk_tables.h"
#include "help/help_page.h"

namespace ox::tovra_sdk::impl {

namespace {

NodeProcs lookupProcs(interfaces::ILibInfo* library, const String& type)
{
    NodeProcs p;
    if (!library)
        return p;
    p.init = library->initProc(type);
    p.prep = library->prepProc(type);
    p.eval = library->evalProc(type);
    p.modify = library->modifyProc(type);
    p.free = library->freeProc(type);
    p.changed = library->changedProc(type);
    return p;
}

// An extension as stored in a path node: with its leading dot.
String dotted(const String& ext)
{
    if (!ext.isEmpty() && ext[0] != '.')
        return String(".") + ext;
    return ext;
}

// Stashes every input of the tree below in whose name is listed, depth-first.
// Counts are taken before each level is walked: the stash inputs created on
// the way are not walked themselves.
void stashListed(Input* in, const StringVector& names)
{
    if (names.contains(in->nameRef(), true))
        in->stash();
    const AttrType t = in->valueType();
    if (t != AttrType::Array && t != AttrType::Object)
        return;
    const u64 count = in->inputCount();
    for (u64 i = 0; i < count && i < in->inputCount(); ++i)
        stashListed(static_cast<const Input*>(in)->input(i), names);
}

} // namespace

// ---- procedures ---------------------------------------------------------------------

bool Node::hasNodeInit() const { return m_procs.init != nullptr; }
bool Node::hasNodePrep() const { return m_procs.prep != nullptr; }
bool Node::hasNodeEval() const { return m_procs.eval != nullptr; }
bool Node::hasNodeModify() const { return m_procs.modify != nullptr; }
bool Node::hasNodeFree() const { return m_procs.free != nullptr; }

bool Node::nodeInit() { return m_procs.init ? m_procs.init(this, &m_userData) : true; }

bool Node::nodePrep() const
{
    return m_procs.prep ? m_procs.prep(const_cast<Node*>(this), m_userData) : true;
}

// The node itself is not passed: the evaluation context carries it.
bool Node::nodeEval(EvalCtx* ctx, void* out) { return m_procs.eval ? m_procs.eval(ctx, out) : false; }

bool Node::nodeModify(Node* target) { return m_procs.modify ? m_procs.modify(this, target) : false; }

bool Node::nodeFree() { return m_procs.free ? m_procs.free(this, &m_userData) : true; }

void* Node::data() const { return m_userData; }

bool Node::bindLibrary(interfaces::ILibInfo* library)
{
    m_library = library;
    const NodeProcs own = lookupProcs(library, m_type);
    if (own.complete()) {
        m_procs = own;
        return true;
    }
    // A type may inherit its whole behaviour from a base, but only a complete
    // set: mixing procedures of several types would pair records that do not
    // belong together.
    for (u64 i = 0; i < m_bases.size(); ++i) {
        const NodeProcs base = lookupProcs(library, m_bases[i]);
        if (base.complete()) {
            m_procs = base;
            return true;
        }
    }
    m_procs = own;
    return false;
}

Node* Node::duplicate(Scene* scene, String name)
{
    Node* copy = new Node();
    copy->m_scene = scene;
    copy->m_name = std::move(name);
    copy->m_type = m_type;
    copy->m_bases = m_bases;
    copy->m_abstract = m_abstract;
    copy->m_internal = m_internal;
    copy->m_labels = m_labels;
    copy->m_helps = m_helps;
    copy->m_dirty = m_dirty;
    copy->m_muted = m_muted;
    copy->m_serializing = m_serializing;
    copy->m_modifying = m_modifying;
    copy->m_library = m_library;
    copy->m_procs = m_procs;
    copy->m_icon = m_icon;
    copy->setLayout(m_layout);
    for (Input* in : m_inputs)
        if (Input* c = in->clone(copy, nullptr))
            copy->m_inputs.push_back(c);
    for (Output* out : m_outputs)
        copy->m_outputs.push_back(new Output(copy, *out));
    // The copy's record starts null, so every node gets one of its own.
    if (copy->m_procs.init)
        copy->m_procs.init(copy, &copy->m_userData);
    return copy;
}

// ---- path nodes -----------------------------------------------------------------

bool Node::isPath() const
{
    return hasInput("dir", AttrType::String) && hasInput("file", AttrType::String) &&
           hasInput("ext", AttrType::String);
}

String Node::asPath()
{
    if (!isPath()) {
        logError("Cannot read node '%s' as a path.", m_name.buf());
        return String();
    }
    String dir, file, ext;
    if (!findNamedInput("dir", false)->asString(&dir, true, nullptr) ||
        !findNamedInput("file", false)->asString(&file, true, nullptr) ||
        !findNamedInput("ext", false)->asString(&ext, true, nullptr))
        return String();
    if (dir.isEmpty() && file.isEmpty())
        return String();
    return ox::Path::join(StringVector{dir, file + dotted(ext)});
}

bool Node::setPath(String dir, String file, String ext)
{
    if (!isPath())
        return false;
    ext = dotted(ext);
    Input* dirIn = input(String("dir"));
    Input* fileIn = input(String("file"));
    Input* extIn = input(String("ext"));

    String oldFile, oldExt;
    fileIn->asString(&oldFile, false, nullptr);
    extIn->asString(&oldExt, false, nullptr);
    const String newDesc = file.isEmpty() ? String() : file + ext;
    const String oldDesc = oldFile.isEmpty() ? String() : oldFile + oldExt;

    // One undo step for the three inputs, named after what the path shows.
    if (m_scene) {
        m_scene->pushUndoGroup();
        m_scene->pushEventGroup();
    }
    const bool ok = extIn->setString(ext) && fileIn->setString(file) && dirIn->setString(dir);
    if (m_scene) {
        m_scene->popEventGroup();
        const String shown = label("auto");
        m_scene->popUndoGroup(String::format("%s = %s", shown.buf(), newDesc.buf()),
                              String::format("%s = %s", shown.buf(), oldDesc.buf()));
    }
    return ok;
}

bool Node::setPath(String path)
{
    const ox::Path parts(path, false);
    return setPath(parts.dir(), parts.file(false), parts.ext(true));
}

// ---- modifier pass --------------------------------------------------------------

void Node::stashModifiedInputs()
{
    Input* modifiers = findNamedInput("modifiers", false);
    if (!modifiers)
        return;

    // The names of the inputs that this node's modifiers change.
    StringVector names;
    const u64 count = modifiers->inputCount();
    for (u64 i = 0; i < count; ++i) {
        Input* element = static_cast<const Input*>(modifiers)->input(i);
        interfaces::INode* found = nullptr;
        if (!element || !element->asNode(&found, false, nullptr) || !found)
            continue;
        Node* modifier = static_cast<Node*>(found);
        if (!modifier->isTypeOf(String("modifier")))
            continue;
        // The quiet lookup: a modifier without the list changes nothing, and
        // asking the creating lookup would add an ad hoc input to it.
        Input* modifies = modifier->findNamedInput("modifies", false);
        String text;
        if (!modifies || !modifies->asString(&text, false, nullptr))
            continue;
        const StringVector parts = text.split(',', true, false);
        for (u64 k = 0; k < parts.size(); ++k)
            if (!names.contains(parts[k], true))
                names.push_back(parts[k]);
    }
    if (names.size() == 0)
        return;

    const u64 inputs = m_inputs.size();
    for (u64 i = 0; i < inputs && i < m_inputs.size(); ++i)
        stashListed(m_inputs[i], names);
}

// ---- services -------------------------------------------------------------------

Node* Node::convertTo(String type)
{
    if (!m_scene)
        return nullptr;
    // The scene keeps the new node; the caller gets it without a reference.
    tovra_sdk::Node converted = m_scene->convertNode(tovra_sdk::Node(this), type);
    return static_cast<Node*>(converted.impl());
}

Node* Node::clone(bool flag)
{
    if (!m_scene)
        return nullptr;
    tovra_sdk::Node copy = m_scene->cloneNode(tovra_sdk::Node(this), flag);
    return static_cast<Node*>(copy.impl());
}

String Node::svgIcon(bool noDefault)
{
    if (!m_icon.isEmpty())
        return m_icon;
    return noDefault ? String() : defaultSvgIcon();
}

String Node::htmlHelp(bool fullPage, String)
{
    return writeNodeHelpHtml(tovra_sdk::Node(this), fullPage);
}

String Node::serialize(bool withDependencies, bool writeDefaults)
{
    // Writers look at the flag to tell a single node's text from a scene file.
    const u8 wasSerializing = m_serializing;
    m_serializing = 1;
    const String text = writeNodeText(this, writeDefaults, withDependencies);
    m_serializing = wasSerializing;
    return text;
}

} // namespace ox::tovra_sdk::impl
