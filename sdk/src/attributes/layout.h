#pragma once
// impl::Layout: one item of a node type's user-interface layout tree.
//
// A tree is built once by the node-definition reader through the builders
// below and hung on the node type's definition node; afterwards it is only
// read. Each child's only reference is its parent's entry, so a whole subtree
// goes with its last holder.

#include <atomic>

#include <ox/ds/hashmap.h>
#include <ox/ds/vector.h>
#include <ox/string.h>
#include <ox/types.h>

#include <tovra_sdk/interfaces/ilayout.h>

namespace ox::tovra_sdk {

namespace interfaces {
class IInput;
} // namespace interfaces

namespace impl {

class OX_API Layout final : public interfaces::ILayout {
public:
    using TextMap = ox::ds::HashMap<ox::String, ox::String>;

    // ---- builders -----------------------------------------------------------
    // A new item with a count of 1. The path is stored with every "[0]" as
    // "[*]"; labels is taken over; when it has no non-empty "en" entry, "en"
    // becomes the name title-cased.
    static Layout* create(LayoutType type, const ox::String& name, const ox::String& path,
                          TextMap&& labels, AttrType attrType, AttrType arrayType);
    // The root of a tree ("layout"), with a count of 0 so that the node that
    // receives it holds its only reference.
    static Layout* createRoot();
    // Children appended to parent (which keeps create's reference); each
    // returns the new child, or null when parent is null.
    static Layout* addHeader(Layout* parent, const ox::String& name, TextMap&& labels);
    // Null when input is null or has no attribute metadata (nothing appended).
    // The kind is Object, ObjectArray or Input by the input's type; the label
    // map is a copy of the metadata's, so later label changes do not reach it.
    static Layout* addInput(Layout* parent, interfaces::IInput* input);
    static Layout* addSeparator(Layout* parent);

    void incRef() override;
    // The decRef that reaches 0 releases every child in order, then the item.
    void decRef() override;
    // For tests and diagnostics: the count may change right after it is read.
    i32 refCount() const { return m_refCount.load(std::memory_order_relaxed); }

    // ---- interface ------------------------------------------------------------
    LayoutType type() const override { return m_type; }
    ox::String name() const override { return m_name; }
    ox::String path() const override { return m_path; }
    ox::String label(const ox::String& language) const override;
    bool expand() const override { return m_expand; }
    AttrType attrType() const override { return m_attrType; }
    AttrType arrayType() const override { return m_arrayType; }
    u64 layoutCount() const override { return m_children.size(); }
    interfaces::ILayout* layout(u64 index) const override;
    bool isInvalid() const override { return m_type == LayoutType::Invalid; }
    bool isLayout() const override { return m_type == LayoutType::Layout; }
    bool isHeader() const override { return m_type == LayoutType::Header; }
    bool isInput() const override { return m_type == LayoutType::Input; }
    bool isObject() const override { return m_type == LayoutType::Object; }
    bool isObjectArray() const override { return m_type == LayoutType::ObjectArray; }
    bool isSeparator() const override { return m_type == LayoutType::Separator; }

    // The reader folds groups that its definition asks to start folded.
    void setExpand(bool expand) { m_expand = expand; }
    // The child at index as the implementation (null past the count).
    Layout* child(u64 index) const { return index < m_children.size() ? m_children[index] : nullptr; }

    // Language code to label text.
    TextMap labels;

private:
    Layout() = default;
    ~Layout() override;
    void append(Layout* child) { m_children.push_back(child); }

    std::atomic<i32> m_refCount{0};
    LayoutType m_type = LayoutType::Invalid;
    ox::String m_name;
    ox::String m_path;
    bool m_expand = true;
    AttrType m_attrType = AttrType::Null;
    AttrType m_arrayType = AttrType::Null;
    ox::ds::Vector<Layout*> m_children;
};

} // namespace impl
} // namespace ox::tovra_sdk
