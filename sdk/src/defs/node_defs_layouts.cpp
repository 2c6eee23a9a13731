// The "layout" member of node type entries: how a user interface presents a
// type's inputs. Layouts are read after every type of the document is filled,
// because they name inherited inputs and reuse parts of a base type's layout
// (header and object references, looked up in the same document).

#include <ox/log.h>

#include "attributes/attr_info.h"
#include "attributes/input.h"
#include "attributes/layout.h"
#include "graph/node.h"
#include "defs/node_defs.h"

namespace ox::tovra_sdk::impl {

namespace {

// The input set in which layout items name inputs: the definition at the top
// level, an object input (or an object array's first element) inside object
// items. Lookups only find: a layout never creates inputs.
struct Container {
    Node* node = nullptr;
    Input* input = nullptr;

    Input* find(const String& name) const
    {
        if (node)
            return static_cast<const Node*>(node)->input(name);
        return input ? static_cast<const Input*>(input)->input(name) : nullptr;
    }
    // The input of that name, or null without a message when it is absent.
    Input* findIfPresent(const String& name) const
    {
        if (node)
            return existingInput(node, name);
        return input ? existingInput(input, name) : nullptr;
    }
};

// What every step of one layout parse shares.
struct LayoutScope {
    Node* definition;
    const Json& document;
    const StringVector& bases;
};

String textOf(const Json& json)
{
    const std::string& s = json.get_ref<const std::string&>();
    return String(s.c_str(), s.size());
}

bool hasNonNull(const Json& object, const char* name)
{
    const auto it = object.find(name);
    return it != object.end() && !it->is_null();
}

// The member's value, or a shared null when it is absent.
const Json& memberOrNull(const Json& object, const char* name)
{
    static const Json null;
    const auto it = object.find(name);
    return it != object.end() ? *it : null;
}

// A base's own "layout" member in this document, or null when the base has no
// entry here (it came from an earlier document) or no layout.
const Json* baseLayout(const LayoutScope& scope, const String& base)
{
    const auto entry = scope.document.find(base.buf());
    if (entry == scope.document.end() || !entry->is_object() || !hasNonNull(*entry, "layout"))
        return nullptr;
    return &memberOrNull(*entry, "layout");
}

bool parseHeaderLabels(const Json& value, const String& context, Layout::TextMap& map)
{
    if (!value.is_object())
        return kndError(String::format("expected 'header' to be an object at '%s', found %s", context.buf(),
                                       jsonKind(value).buf()));
    if (value.empty())
        return kndError(String::format("'header' cannot be empty at '%s'", context.buf()));
    map.clear();
    for (const auto& [language, text] : value.items()) {
        if (!text.is_string())
            return kndError(String::format("expected string in header at '%s', found %s", context.buf(),
                                           jsonKind(text).buf()));
        map.set(String(language.c_str(), language.size()), textOf(text));
    }
    if (!map.contains("en"))
        map.set("en", map.begin()->value);
    return true;
}

// Depth-first search of a base's layout for the header whose English label is
// header; fills labels and expand from it and points found at its items.
bool findBaseLayoutHeader(const String& base, const String& header, const Json& layout, const String& context,
                          Layout::TextMap& labels, bool& expand, const Json*& found, u64 depth)
{
    if (!layout.is_array())
        return kndError(String::format("expected 'layout' to be array, found %s in '%s' header '%s', referenced from '%s'",
                                       jsonKind(layout).buf(), base.buf(), header.buf(), context.buf()));
    if (depth > kKndMaxDepth)
        return kndError(String::format("layout of '%s' nested too deeply, referenced from '%s'", base.buf(),
                                       context.buf()));
    for (const Json& item : layout) {
        if (!item.is_object())
            continue;
        const bool isObject = hasNonNull(item, "object");
        if (!isObject && !hasNonNull(item, "header"))
            return kndError(String::format("missing 'object' or 'header' element in layout for '%s' header '%s', referenced from '%s'",
                                           base.buf(), header.buf(), context.buf()));
        const Json& expandValue = memberOrNull(item, "expand");
        if (expandValue.is_boolean())
            expand = expandValue.get<bool>();
        if (!isObject && parseHeaderLabels(memberOrNull(item, "header"), context, labels)) {
            const String* en = labels.find("en");
            if (en && *en == header) {
                if (!hasNonNull(item, "layout"))
                    return kndError(String::format("missing 'layout' for '%s' header '%s', referenced from '%s'",
                                                   base.buf(), header.buf(), context.buf()));
                const Json& nested = memberOrNull(item, "layout");
                if (!nested.is_array())
                    return kndError(String::format(
                        "expected 'layout' to be array, found %s in '%s' header '%s', referenced from '%s'",
                        jsonKind(nested).buf(), base.buf(), header.buf(), context.buf()));
                found = &nested;
                return true;
            }
        }
        if (findBaseLayoutHeader(base, header, memberOrNull(item, "layout"), context, labels, expand, found,
                                 depth + 1))
            return true;
    }
    return false;
}

// Top-level search of a base's layout for the object item of input object.
bool findBaseLayoutObject(const String& base, const String& object, const Json& layout, const String& context,
                          const Json*& found)
{
    if (!layout.is_array())
        return kndError(String::format("expected 'layout' to be array, found %s in '%s' object '%s', referenced from '%s'",
                                       jsonKind(layout).buf(), base.buf(), object.buf(), context.buf()));
    for (const Json& item : layout) {
        if (!item.is_object())
            continue;
        const bool isObject = hasNonNull(item, "object");
        if (!isObject && !hasNonNull(item, "header"))
            return kndError(String::format("missing 'object' or 'header' element in layout for '%s' header '%s', referenced from '%s'",
                                           base.buf(), object.buf(), context.buf()));
        if (!isObject)
            continue;
        if (!hasNonNull(item, "layout"))
            return kndError(String::format("missing 'layout' for '%s' header '%s', referenced from '%s'", base.buf(),
                                           object.buf(), context.buf()));
        const Json& nested = memberOrNull(item, "layout");
        if (!nested.is_array())
            return kndError(String::format("expected 'layout' to be array, found %s in '%s' header '%s', referenced from '%s'",
                                           jsonKind(nested).buf(), base.buf(), object.buf(), context.buf()));
        const Json& name = memberOrNull(item, "object");
        if (name.is_string() && textOf(name) == object) {
            found = &nested;
            return true;
        }
    }
    return false;
}

bool parseItems(Layout* parent, const Json& value, const Container& container, const String& context,
                const LayoutScope& scope, u64 depth);

bool parseObjectItem(Layout* parent, const Json& item, const Container& container, const String& context,
                     const LayoutScope& scope, bool expand, u64 depth)
{
    const Json& objectName = memberOrNull(item, "object");
    if (!objectName.is_string())
        return kndError(String::format("expected string at '%s', found %s", context.buf(), jsonKind(objectName).buf()));
    const String name = textOf(objectName);
    const Json& nested = memberOrNull(item, "layout");

    if (nested.is_array()) {
        Input* x = container.find(name);
        if (!x)
            return kndError(String::format("could not find attribute '%s' for layout in '%s'", name.buf(), context.buf()));
        Layout* child = Layout::addInput(parent, x);
        if (!child)
            return kndError(String::format("failed to add layout header '%s' in '%s'", name.buf(), context.buf()));
        child->setExpand(expand);
        // The members of an object array are those of its first element.
        if (x->isObjectArray()) {
            if (x->inputCount() == 0)
                return false;
            x = static_cast<const Input*>(x)->input(u64(0));
            if (!x)
                return false;
        }
        if (!parseItems(child, nested, Container{nullptr, x}, inputPathOrNull(x), scope, depth + 1))
            return kndError(String::format("failed to parse 'object' layout at '%s'", context.buf()));
        return true;
    }

    const Json& baseValue = memberOrNull(item, "base");
    if (!baseValue.is_string())
        return kndError(String::format("expected array 'layout' or string 'base' at '%s', found %s", context.buf(),
                                       jsonKind(nested).buf()));

    const String base = textOf(baseValue);
    if (!scope.bases.contains(base))
        return kndError(String::format(
            "attempting to reference layout object for '%s' from '%s', but that is not a base node", base.buf(),
            context.buf()));
    Input* x = container.find(name);
    if (!x)
        return kndError(String::format("could not find attribute '%s' for layout in '%s'", name.buf(), context.buf()));
    const Json* layout = baseLayout(scope, base);
    if (!layout)
        return kndError(String::format("cannot reference layout object '%s' for '%s' from '%s', as it has no layout",
                                       name.buf(), base.buf(), context.buf()));
    const Json* found = nullptr;
    if (!findBaseLayoutObject(base, name, *layout, context, found))
        return kndError(String::format("failed to find layout object reference '%s' for '%s' in '%s'", name.buf(),
                                       base.buf(), context.buf()));
    Layout* child = Layout::addInput(parent, x);
    if (!child)
        return kndError(String::format("failed to add object '%s' in '%s'", x->label("auto").buf(), context.buf()));
    child->setExpand(expand);
    if (!parseItems(child, *found, Container{nullptr, x}, inputPathOrNull(x), scope, depth + 1))
        return kndError(String::format("failed to parse base layout at '%s'", context.buf()));
    return true;
}

bool parseHeaderItem(Layout* parent, const Json& item, const Container& container, const String& context,
                     const LayoutScope& scope, bool expand, u64 depth)
{
    const Json& header = memberOrNull(item, "header");
    if (!header.is_object() && !header.is_string())
        return kndError(
            String::format("expected object or string at '%s', found %s", context.buf(), jsonKind(header).buf()));

    Layout::TextMap labels;
    const Json* nested = &memberOrNull(item, "layout");
    if (header.is_string()) {
        const String label = textOf(header);
        const Json& baseValue = memberOrNull(item, "base");
        if (!baseValue.is_string())
            return kndError(String::format("expected string 'base' at layout header reference '%s', found '%s'",
                                           context.buf(), jsonKind(baseValue).buf()));
        const String base = textOf(baseValue);
        if (!scope.bases.contains(base))
            return kndError(String::format(
                "attempting to reference layout header for '%s' from '%s', but that is not a base node", base.buf(),
                context.buf()));
        const Json* layout = baseLayout(scope, base);
        if (!layout)
            return kndError(String::format("cannot reference layout header '%s' for '%s' from '%s', as it has no layout",
                                           label.buf(), base.buf(), context.buf()));
        const Json* found = nullptr;
        if (!findBaseLayoutHeader(base, label, *layout, context, labels, expand, found, depth))
            return kndError(String::format("failed to find layout header reference '%s' for '%s' in '%s'",
                                           label.buf(), base.buf(), context.buf()));
        nested = found;
    } else if (!parseHeaderLabels(header, context, labels)) {
        return kndError(String::format("failed to parse layout header at '%s'", context.buf()));
    }

    const String* en = labels.find("en");
    const String name = en ? *en : String();
    Layout::TextMap copy = labels;
    Layout* child = Layout::addHeader(parent, name, std::move(copy));
    if (!child)
        return kndError(String::format("failed to add header '%s' in '%s'", name.buf(), context.buf()));
    child->setExpand(expand);
    // A header groups items without changing where their names are looked up.
    if (!parseItems(child, *nested, container, context, scope, depth + 1))
        return kndError(String::format("failed to parse layout at '%s'", context.buf()));
    return true;
}

bool parseItems(Layout* parent, const Json& value, const Container& container, const String& context,
                const LayoutScope& scope, u64 depth)
{
    if (!value.is_array())
        return kndError(
            String::format("expected 'layout' to be array, found %s in '%s'", jsonKind(value).buf(), context.buf()));
    // Every nesting level costs stack; a hostile document must not use it up.
    if (depth > kKndMaxDepth)
        return kndError(String::format("layout nested more than %llu levels deep in '%s'",
                                       static_cast<unsigned long long>(kKndMaxDepth), context.buf()));

    for (const Json& item : value) {
        if (item.is_string()) {
            const String text = textOf(item);
            if (text[0] == '-') {
                Layout::addSeparator(parent);
                continue;
            }
            Input* input = container.findIfPresent(text);
            if (!input)
                input = scope.definition->parseInputPath(text);
            if (!input)
                return kndError(
                    String::format("could not find attribute '%s' for layout in '%s'", text.buf(), context.buf()));
            if (!Layout::addInput(parent, input))
                return kndError(String::format("failed to add input '%s' in '%s'", text.buf(), context.buf()));
        } else if (item.is_object()) {
            const bool isObject = hasNonNull(item, "object");
            if (!isObject && !hasNonNull(item, "header"))
                return kndError(String::format("missing 'object' or 'header' element in layout for '%s'", context.buf()));
            const Json& expandValue = memberOrNull(item, "expand");
            const bool expand = expandValue.is_boolean() ? expandValue.get<bool>() : true;
            const bool ok = isObject ? parseObjectItem(parent, item, container, context, scope, expand, depth)
                                     : parseHeaderItem(parent, item, container, context, scope, expand, depth);
            if (!ok)
                return false;
        } else {
            return kndError(String::format("expected 'layout' item to be string or object in '%s', found %s",
                                           context.buf(), jsonKind(item).buf()));
        }
    }
    return true;
}

} // namespace

bool parseLayout(Layout* parent, const Json& value, Node* definition, const Json& document,
                 const StringVector& bases)
{
    if (!definition)
        return kndError("layout without a node type definition");
    const LayoutScope scope{definition, document, bases};
    return parseItems(parent, value, Container{definition, nullptr}, nodeNameOrNull(definition), scope, 0);
}

} // namespace ox::tovra_sdk::impl
