#pragma once
// The interface of a node type's user-interface layout: a tree of items that
// tells an editor in which order and under which headers to show the inputs.
//
// Slot order is fixed and shared with code built separately: never reorder,
// only append. A tree is built once, when its node type is defined, and only
// read afterwards.

#include <ox/refcounted.h>
#include <ox/string.h>
#include <ox/types.h>

#include <tovra_sdk/attr_type.h>

namespace ox::tovra_sdk {

enum class LayoutType : u32 {
    Invalid = 0,     // made by no builder
    Layout = 1,      // the root of a node type's tree
    Header = 2,      // a titled group of items
    Input = 3,       // one input
    Object = 4,      // an object input, grouping its members
    ObjectArray = 5, // an object-array input, grouping the members of its elements
    Separator = 6,   // a line between items
};

namespace interfaces {

class OX_API ILayout : public ox::IRefCounted {
public:
    virtual LayoutType type() const = 0;
    // Inputs: the input's name; headers: the English label; root: "layout";
    // separators: empty.
    virtual ox::String name() const = 0;
    // Inputs: the input's path with every "[0]" as "[*]", so an item made from
    // an object array's first element stands for every element; others: empty.
    virtual ox::String path() const = 0;
    // Label for the language (its entry, else the current locale's, else "en",
    // else empty); every item has an "en" label.
    virtual ox::String label(const ox::String& language) const = 0;
    // True when the group is shown unfolded.
    virtual bool expand() const = 0;
    // Inputs: the input's type (Array for an object array) and element type
    // (Object for an object array, Null otherwise); other items: Null.
    virtual AttrType attrType() const = 0;
    virtual AttrType arrayType() const = 0;
    // Children in order; the child is returned without an added reference, null
    // at or past the count.
    virtual u64 layoutCount() const = 0;
    virtual ILayout* layout(u64 index) const = 0;
    virtual bool isInvalid() const = 0;
    virtual bool isLayout() const = 0;
    virtual bool isHeader() const = 0;
    virtual bool isInput() const = 0;
    virtual bool isObject() const = 0;
    virtual bool isObjectArray() const = 0;
    virtual bool isSeparator() const = 0;

protected:
    ~ILayout() override = default;
};

} // namespace interfaces
} // namespace ox::tovra_sdk
