// The node-definition reader: input entries and the type names of the format.
//
// An entry is applied to the same container several times (a type's own entry,
// its bases' entries, its own entry again), so each step works on an input that
// may exist already: creation happens once, the declared type is checked every
// time, and every element overwrites what an earlier application set.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <ox/log.h>

#include "attributes/attr_info.h"
#include "attributes/input.h"
#include "graph/node.h"
#include "defs/node_defs.h"
#include "defs/sdk_tables.h"

namespace ox::tovra_sdk::impl {

namespace {

using namespace std::string_view_literals;

String toString(const std::string& text)
{
    return text.empty() ? String() : String(text.data(), text.size());
}

const i32* findCode(const ds::HashMap<String, i32>& map, const String& name)
{
    return name.isEmpty() ? nullptr : map.find(name);
}

// What an entry's "type" text asks for.
struct DeclaredType {
    enum Kind { Invalid, Plain, Array, ObjectArray, Buffer } kind = Invalid;
    AttrType type = AttrType::Null; // Plain: the type; Array: the element type
    DataType buffer = DataType::Null;
};

// Each name is looked up once: the code found is the answer.
DeclaredType classify(const String& text)
{
    DeclaredType d;
    if (const i32* code = findCode(valueTypeNames(), text)) {
        d.kind = DeclaredType::Plain;
        d.type = static_cast<AttrType>(*code);
        return d;
    }
    const u64 n = text.len();
    if (n < 2 || text[n - 2] != '[' || text[n - 1] != ']')
        return d;
    const String element = text.substring(0, n - 2);
    if (const i32* code = findCode(valueTypeNames(), element)) {
        d.type = static_cast<AttrType>(*code);
        d.kind = d.type == AttrType::Object ? DeclaredType::ObjectArray : DeclaredType::Array;
    } else if (const i32* scalar = findCode(scalarBufferTypeNames(), element)) {
        d.kind = DeclaredType::Buffer;
        d.buffer = static_cast<DataType>(*scalar);
    } else if (const i32* vector = findCode(vectorBufferTypeNames(), element)) {
        d.kind = DeclaredType::Buffer;
        d.buffer = static_cast<DataType>(*vector);
    }
    return d;
}

// A new metadata record whose default cell starts as the reader's initial
// default for an input of type (the element type kept for arrays).
AttrInfo* newInfoFor(Input* input)
{
    auto* info = new AttrInfo();
    initDefaultValue(info->defaultValue, input->valueType());
    if (input->valueType() == AttrType::Array)
        info->defaultValue.payload.children.elemType = input->arrayType();
    return info;
}

// The number as an unsigned count: a real is truncated, a negative number or a
// real out of range is clamped rather than converted with undefined results.
u64 toCount(const Json& number)
{
    if (number.is_number_unsigned())
        return number.get<u64>();
    if (number.is_number_integer())
        return number.get<i64>() < 0 ? 0 : static_cast<u64>(number.get<i64>());
    const double d = number.get<double>();
    if (!(d > 0.0))
        return 0;
    if (d >= 18446744073709551616.0)
        return std::numeric_limits<u64>::max();
    return static_cast<u64>(d);
}

// Element names are compared as views: most differ from a name in length,
// which settles the comparison without reading the text.
Value* limitCell(AttrInfo* info, std::string_view element)
{
    if (element == "min"sv || element == "minex"sv)
        return &info->min;
    if (element == "max"sv || element == "maxex"sv)
        return &info->max;
    if (element == "smin"sv || element == "sminex"sv)
        return &info->softMin;
    if (element == "smax"sv || element == "smaxex"sv)
        return &info->softMax;
    return nullptr;
}

template <class Container>
bool parseInputsAt(Container* container, const Json& value, ox::os::ModuleHandle module, u64 depth);

// Applies the elements of one entry to the input it fills, in name order.
bool applyElements(Input* input, const Json& entry, ox::os::ModuleHandle module, u64 depth)
{
    AttrInfo* info = input->info();
    const String& path = input->pathRef();
    for (const auto& [key, value] : entry.items()) {
        const std::string_view element(key);
        const char* name = key.c_str();
        if (element == "type"sv || (!element.empty() && element[0] == '$'))
            continue;
        if (element == "accepts"sv) {
            if (!parseAccepts(input, value))
                return kndError("Failed to parse 'accepts' element");
        } else if (element == "value"sv) {
            if (!parseValue(input, value))
                return kndError("failed to parse 'value' input element");
        } else if (element == "enum"sv) {
            if (!parseEnum(input, value, module))
                return kndError("Failed to parse 'enum' element");
        } else if (Value* cell = limitCell(info, element)) {
            if (!setLimitType(input->valueType(), *cell, name))
                return false;
            const bool exclusive = element.size() > 2 && element.substr(element.size() - 2) == "ex"sv;
            const bool upper = cell == &info->max || cell == &info->softMax;
            if (!parseLimit(*cell, value, exclusive, upper))
                return kndError(String::format("failed to parse %s.%s, expected number, found %s", path.buf(), name,
                                               jsonKind(value).buf()));
        } else if (element == "prec"sv || element == "step"sv) {
            if (!value.is_number())
                return kndError(String::format("failed to parse %s.%s, expected number, found %s", path.buf(), name,
                                               jsonKind(value).buf()));
            if (element == "prec"sv)
                info->setPrecision(toCount(value));
            else
                info->setStep(value.get<double>());
        } else if (element == "rt"sv) {
            if (!value.is_boolean())
                return kndError(String::format("failed to parse %s.%s, expected bool, found %s", path.buf(), name,
                                               jsonKind(value).buf()));
            info->setRealtime(value.get<bool>());
        } else if (element == "units"sv) {
            if (!value.is_string())
                return kndError(String::format("expected string at %s.%s, found %s", path.buf(), name,
                                               jsonKind(value).buf()));
            info->setUnits(toString(value.get_ref<const std::string&>()));
        } else if (element == "label"sv || element == "help"sv) {
            if (!parseTexts(element == "label"sv ? info->labels : info->helps, value))
                return kndError(String::format("failed to parse %s.%s", path.buf(), name));
        } else if (element == "inputs"sv) {
            if (!value.is_object())
                return kndError(String::format("failed to parse %s.%s", path.buf(), name));
            if (!parseInputsAt(input, value, module, depth + 1))
                return kndError(String::format("failed to parse %s.inputs", path.buf()));
        } else {
            kndWarning(String::format("unrecognized element at %s: %s", path.buf(), name));
        }
    }
    return true;
}

// Finds or creates the input that one entry declares and returns the input to
// fill (an object array's element 0), or null after logging.
template <class Container>
Input* declareInput(Container* container, const String& name, const DeclaredType& declared)
{
    Input* existing = existingInput(container, name);

    if (declared.kind == DeclaredType::Buffer) {
        if (existing) {
            if (existing->valueType() != AttrType::Buffer) {
                kndError(String::format("attempting to redefine %s %s to %s[]", existing->typeString().buf(),
                                        existing->pathRef().buf(), dataTypeName(declared.buffer)));
                return nullptr;
            }
            if (existing->bufferType() != DataType::Null && existing->bufferType() != declared.buffer) {
                kndError(String::format("attempting to redefine %s[] %s to %s[]", dataTypeName(existing->bufferType()),
                                        existing->pathRef().buf(), dataTypeName(declared.buffer)));
                return nullptr;
            }
            return existing;
        }
        Input* input = container->createInput(name, AttrType::Buffer);
        if (!input) {
            kndError(String::format("failed to create '%s[]' input '%s'", dataTypeName(declared.buffer), name.buf()));
            return nullptr;
        }
        input->setBuffer(BufRef(nullptr, declared.buffer, 0, 0, 0));
        // An empty reference carries no element type into the value: set it
        // here, so the input reports its element type before it holds data.
        input->value()->payload.buffer.elemType = declared.buffer;
        auto* info = new AttrInfo();
        info->defaultValue = Value(AttrType::Buffer);
        info->defaultValue.payload.buffer.elemType = declared.buffer;
        input->setAttrInfo(info);
        return input;
    }

    if (existing) {
        const bool plain = declared.kind == DeclaredType::Plain;
        const AttrType have = plain ? existing->valueType() : existing->arrayType();
        Input* element = nullptr;
        bool matches = have == declared.type;
        if (matches && declared.kind == DeclaredType::ObjectArray) {
            element = existing->inputCount() ? existing->input(u64(0)) : nullptr;
            matches = !element || element->valueType() == AttrType::Object;
        }
        if (!matches) {
            kndError(String::format("attempting to redefine %s %s to %s", existing->typeString().buf(),
                                    existing->pathRef().buf(), attrTypeName(declared.type)));
            return nullptr;
        }
        if (declared.kind != DeclaredType::ObjectArray)
            return existing;
        if (element)
            return element;
        // An object array without its element counts as absent: createArray
        // hands the existing array back and the element is appended below.
    }

    const bool array = declared.kind != DeclaredType::Plain;
    Input* input = array ? container->createArray(name, declared.type) : container->createInput(name, declared.type);
    if (!input) {
        kndError(String::format("failed to create '%s%s' input '%s'", attrTypeName(declared.type), array ? "[]" : "",
                                name.buf()));
        return nullptr;
    }
    if (declared.kind == DeclaredType::ObjectArray) {
        Input* element = input->appendElement();
        if (!element) {
            kndError(String::format("failed to append element to '%s[]' input '%s'", attrTypeName(AttrType::Object),
                                    name.buf()));
            return nullptr;
        }
        input->setAttrInfo(newInfoFor(input));
        input = element;
    }
    input->setAttrInfo(newInfoFor(input));
    return input;
}

template <class Container>
bool parseInputsAt(Container* container, const Json& value, ox::os::ModuleHandle module, u64 depth)
{
    if (!value.is_object())
        return kndError("jsonInputs must be an object");
    if (depth > kKndMaxDepth)
        return kndError(String::format("inputs nested deeper than %llu levels", static_cast<unsigned long long>(kKndMaxDepth)));

    // The names in String order (signed bytes), which is the member order for
    // every name that can pass the identifier check.
    std::vector<std::pair<String, const Json*>> entries;
    entries.reserve(value.size());
    for (const auto& [key, entry] : value.items())
        entries.emplace_back(toString(key), &entry);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    for (const auto& [name, entryPtr] : entries) {
        const Json& entry = *entryPtr;
        if (!entry.is_object())
            return kndError("jsonInput must be an an object");
        if (!name.isSimpleCID())
            return kndError(String::format("string '%s' is not a valid Input name", name.buf()));
        const auto type = entry.find("type");
        if (type == entry.end() || !type->is_string())
            return kndError("jsonInput missing 'type' attribute");
        const String typeText = toString(type->get_ref<const std::string&>());
        const DeclaredType declared = classify(typeText);
        if (declared.kind == DeclaredType::Invalid)
            return kndError(String::format("invalid type '%s' specified for input '%s'", typeText.buf(), name.buf()));

        Input* input = declareInput(container, name, declared);
        if (!input)
            return false;
        if (!input->info())
            return kndError(String::format("failed to get attr info for %s", name.buf()));
        if (!applyElements(input, entry, module, depth))
            return false;
        if (!checkInputInfo(input))
            return kndError(String::format("Failed to check InputInfo for '%s'", input->pathRef().buf()));
    }
    return true;
}

} // namespace

bool parseInputs(Node* definition, const Json& inputs, ox::os::ModuleHandle module)
{
    return parseInputsAt(definition, inputs, module, 0);
}

bool parseInputs(Input* objectInput, const Json& inputs, ox::os::ModuleHandle module)
{
    return parseInputsAt(objectInput, inputs, module, 0);
}

bool parseAccepts(Input* input, const Json& value)
{
    const String& path = input->pathRef();
    if (!value.is_array())
        return kndError(String::format("expected array at %s.accepts, found %s", path.buf(), jsonKind(value).buf()));
    AttrInfo* info = input->info();
    StringVector accepted;
    info->setAccepted(accepted);
    u64 index = 0;
    for (const Json& element : value) {
        if (!element.is_string()) {
            info->setAccepted(accepted);
            return kndError(String::format("expected string at %s.accepts[%s], found %s", path.buf(),
                                           String::format(static_cast<unsigned long long>(index)).buf(),
                                           jsonKind(element).buf()));
        }
        accepted.push_back(toString(element.get_ref<const std::string&>()));
        ++index;
    }
    info->setAccepted(accepted);
    return true;
}

// ---- type names --------------------------------------------------------------------

bool isValueTypeName(const String& name) { return findCode(valueTypeNames(), name) != nullptr; }

AttrType valueTypeOf(const String& name)
{
    const i32* code = findCode(valueTypeNames(), name);
    return code ? static_cast<AttrType>(*code) : AttrType::Null;
}

bool isBufferTypeName(const String& name)
{
    return findCode(scalarBufferTypeNames(), name) || findCode(vectorBufferTypeNames(), name);
}

bool isScalarBufferTypeName(const String& name) { return findCode(scalarBufferTypeNames(), name) != nullptr; }

DataType bufferTypeOf(const String& name)
{
    if (const i32* code = findCode(scalarBufferTypeNames(), name))
        return static_cast<DataType>(*code);
    if (const i32* code = findCode(vectorBufferTypeNames(), name))
        return static_cast<DataType>(*code);
    return DataType::Null;
}

Input* existingInput(Node* node, const String& name) { return node->findNamedInput(name, false); }
Input* existingInput(Input* input, const String& name) { return static_cast<const Input*>(input)->input(name); }

} // namespace ox::tovra_sdk::impl
