// Layout trees: how a user interface orders and groups a node type's inputs.

#include "attributes/layout.h"

#include <ox/os.h>

#include <tovra_sdk/interfaces/iinput.h>

#include "attributes/attr_info.h"

namespace ox::tovra_sdk::impl {

Layout* Layout::create(LayoutType type, const String& name, const String& path, TextMap&& labels,
                       AttrType attrType, AttrType arrayType)
{
    Layout* l = new Layout();
    l->m_type = type;
    l->m_name = name;
    // Items made from an object array's first element stand for every element.
    l->m_path = path.replace(String("[0]"), String("[*]"));
    l->labels = std::move(labels);
    l->m_attrType = attrType;
    l->m_arrayType = arrayType;
    l->m_expand = true;
    // Every item has an English label to fall back on.
    const String* en = l->labels.find(String("en"));
    if (!en || en->isEmpty())
        l->labels.set(String("en"), name.titleCased());
    l->incRef();
    return l;
}

Layout* Layout::createRoot()
{
    Layout* root = create(LayoutType::Layout, String("layout"), String(), TextMap(), AttrType::Null,
                          AttrType::Null);
    // The node that receives the root holds its only reference.
    root->m_refCount.store(0, std::memory_order_seq_cst);
    return root;
}

Layout* Layout::addHeader(Layout* parent, const String& name, TextMap&& labels)
{
    if (!parent)
        return nullptr;
    Layout* child = create(LayoutType::Header, name, String(), std::move(labels), AttrType::Null,
                           AttrType::Null);
    parent->append(child);
    return child;
}

Layout* Layout::addInput(Layout* parent, interfaces::IInput* input)
{
    if (!parent || !input)
        return nullptr;
    interfaces::IAttrInfo* info = input->attrInfo();
    if (!info)
        return nullptr;
    LayoutType kind = LayoutType::Input;
    if (input->isObject())
        kind = LayoutType::Object;
    else if (input->isObjectArray())
        kind = LayoutType::ObjectArray;
    // AttrInfo is the only implementation of the metadata interface.
    TextMap labels = static_cast<AttrInfo*>(info)->labels;
    Layout* child = create(kind, input->name(), input->path(), std::move(labels), input->type(),
                           input->arrayType());
    parent->append(child);
    return child;
}

Layout* Layout::addSeparator(Layout* parent)
{
    if (!parent)
        return nullptr;
    Layout* child = create(LayoutType::Separator, String(), String(), TextMap(), AttrType::Null,
                           AttrType::Null);
    parent->append(child);
    return child;
}

Layout::~Layout()
{
    for (Layout* child : m_children)
        child->decRef();
}

void Layout::incRef()
{
    m_refCount.fetch_add(1, std::memory_order_seq_cst);
}

void Layout::decRef()
{
    if (m_refCount.fetch_sub(1, std::memory_order_seq_cst) == 1)
        delete this;
}

String Layout::label(const String& language) const
{
    return os::localizedItem(labels, language);
}

interfaces::ILayout* Layout::layout(u64 index) const
{
    return child(index);
}

} // namespace ox::tovra_sdk::impl
