// Outputs, "value" elements, limits and the completion steps of the
// node-definition reader. Every numeric input leaves here with closed limits
// around its default, a soft range inside them, a step and an English label,
// so user interfaces never meet an open range.

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include <ox/log.h>

#include "attributes/attr_info.h"
#include "attributes/input.h"
#include "graph/node.h"
#include "defs/node_defs.h"
#include "attributes/output.h"
#include "attributes/value.h"

namespace ox::tovra_sdk::impl {

namespace {

bool isIntegral(AttrType t) { return t == AttrType::Int || t == AttrType::UInt; }

// Types whose limits are one Real range over every component.
bool isRealLike(AttrType t)
{
    const u32 v = static_cast<u32>(t);
    return t == AttrType::Real || (v >= static_cast<u32>(AttrType::Vec2) && v <= static_cast<u32>(AttrType::Mat4));
}

bool isVectorForm(AttrType t)
{
    switch (t) {
    case AttrType::Vec2:
    case AttrType::Vec3:
    case AttrType::Vec4:
    case AttrType::Pos2:
    case AttrType::Pos3:
    case AttrType::Quat:
    case AttrType::Rgba:
        return true;
    default:
        return false;
    }
}

// A limit number as the document wrote it. Integer literals go through a
// signed 32-bit integer first (their low 32 bits), as the format always read
// them; real literals are taken as they are.
double limitNumber(const Json& json)
{
    if (json.is_number_unsigned())
        return static_cast<double>(static_cast<i32>(static_cast<u32>(json.get<u64>())));
    if (json.is_number_integer())
        return static_cast<double>(static_cast<i32>(static_cast<u32>(static_cast<u64>(json.get<i64>()))));
    return json.get<double>();
}

// Rounding with halves away from zero; out-of-range values are pinned instead
// of converted (a plain cast would be undefined there).
i64 roundToInt(double d)
{
    const double r = std::round(d);
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
        return std::numeric_limits<i64>::min();
    return static_cast<i64>(r);
}

u64 roundToUInt(double d)
{
    const double r = std::round(d > 0.0 ? d : 0.0);
    if (r >= 18446744073709551616.0)
        return std::numeric_limits<u64>::max();
    return static_cast<u64>(r);
}

// A cell that holds a number of type type, dropping whatever it held before.
void setCell(Value& cell, AttrType type, double real, i64 i, u64 u)
{
    cell.clear();
    cell.type = type;
    if (type == AttrType::Int)
        cell.payload.i = i;
    else if (type == AttrType::UInt)
        cell.payload.u = u;
    else
        cell.payload.r = real;
}

// The value of a new "value" element: the cell's type with a zero payload,
// except that arrays and buffers keep their element type, so that an ignored
// "value" cannot turn a "float[]" input into a buffer of nothing.
Value zeroValueLike(const Value& cell)
{
    Value v(cell.type);
    if (cell.type == AttrType::Array)
        v.payload.children.elemType = cell.elemType();
    else if (cell.type == AttrType::Buffer)
        v.payload.buffer.elemType = cell.bufferType();
    return v;
}

// Stores parsed into the default cell; a String gets its own copy of the text
// so that the cell and the input never share one allocation.
void storeDefault(AttrInfo* info, const Value& parsed)
{
    info->defaultValue.clear();
    info->defaultValue = parsed;
    if (parsed.type == AttrType::String) {
        info->defaultValue.payload.str = nullptr;
        info->defaultValue.setString(String(parsed.text()));
    }
}

void setEnglishLabelIfMissing(AttrInfo* info, const String& name)
{
    if (!info->labels.contains(englishLanguage()))
        info->labels.set(englishLanguage(), name.titleCased());
}

// Closes the limits of an Int or UInt input around its default.
template <class T>
void completeIntegral(AttrInfo* info, AttrType d)
{
    auto get = [](const Value& v) -> T {
        if constexpr (std::is_same_v<T, i64>)
            return v.payload.i;
        else
            return v.payload.u;
    };
    auto put = [d](Value& v, T x) {
        v.clear();
        v.type = d;
        if constexpr (std::is_same_v<T, i64>)
            v.payload.i = x;
        else
            v.payload.u = x;
    };
    if (info->min.type != d)
        put(info->min, 0);
    if (info->max.type != d)
        put(info->max, 1);
    const T def = get(info->defaultValue);
    put(info->min, std::min(get(info->min), def));
    put(info->max, std::max(get(info->max), def));
    if (info->softMin.type != d)
        put(info->softMin, get(info->min));
    put(info->softMin, std::max(get(info->softMin), get(info->min)));
    if (info->softMax.type != d)
        put(info->softMax, get(info->max));
    put(info->softMax, std::min(get(info->softMax), get(info->max)));

    double step = info->step();
    autoStep(step, static_cast<double>(get(info->softMin)), static_cast<double>(get(info->softMax)));
    info->setStep(step < 1.0 ? 1.0 : step);
}

// Closes the limits of a Real, vector or matrix input around every component
// of its default.
void completeReal(AttrInfo* info)
{
    auto real = [](const Value& v) { return v.payload.r; };
    if (info->min.type != AttrType::Real)
        setCell(info->min, AttrType::Real, 0.0, 0, 0);
    if (info->max.type != AttrType::Real)
        setCell(info->max, AttrType::Real, 1.0, 0, 0);

    const u64 n = valueComponentCount(info->defaultValue.type);
    const double* c = info->defaultValue.payload.d;
    double lo = c[0];
    double hi = c[0];
    for (u64 i = 1; i < n; ++i) {
        lo = std::min(lo, c[i]);
        hi = std::max(hi, c[i]);
    }
    if (lo < real(info->min))
        info->min.payload.r = lo;
    if (hi > real(info->max))
        info->max.payload.r = hi;

    if (info->softMin.type != AttrType::Real)
        setCell(info->softMin, AttrType::Real, real(info->min), 0, 0);
    info->softMin.payload.r = std::max(real(info->softMin), real(info->min));
    if (info->softMax.type != AttrType::Real)
        setCell(info->softMax, AttrType::Real, real(info->max), 0, 0);
    info->softMax.payload.r = std::min(real(info->softMax), real(info->max));

    double step = info->step();
    autoStep(step, real(info->softMin), real(info->softMax));
    info->setStep(step);
}

} // namespace

void initDefaultValue(Value& value, AttrType type)
{
    value.type = type;
    double* d = value.payload.d;
    switch (type) {
    case AttrType::Bool:
        value.payload.b = 0;
        break;
    case AttrType::Int:
        value.payload.i = 0;
        break;
    case AttrType::UInt:
        value.payload.u = 0;
        break;
    case AttrType::Real:
        value.payload.r = 0.0;
        break;
    case AttrType::Vec2:
    case AttrType::Vec3:
    case AttrType::Vec4:
    case AttrType::Pos2:
    case AttrType::Pos3:
        for (int i = 0; i < 4; ++i)
            d[i] = 0.0;
        break;
    case AttrType::Quat:
    case AttrType::Rgba:
        d[0] = d[1] = d[2] = 0.0;
        d[3] = 1.0;
        break;
    case AttrType::Mat3:
        for (int i = 0; i < 9; ++i)
            d[i] = i % 4 == 0 ? 1.0 : 0.0;
        break;
    case AttrType::Mat4:
        for (int i = 0; i < 16; ++i)
            d[i] = i % 5 == 0 ? 1.0 : 0.0;
        break;
    default:
        break;
    }
}

bool getNumber(const Json& object, const char* name, double& out, double fallback)
{
    out = fallback;
    if (!object.is_object())
        return false;
    const auto it = object.find(name);
    if (it == object.end() || !it->is_number())
        return false;
    out = it->get<double>();
    return true;
}

void autoStep(double& step, double softMin, double softMax)
{
    if (std::fabs(step) >= 1e-12)
        return;
    const double r = std::fabs(softMax - softMin);
    if (std::isnan(r) || r <= 0.01)
        step = 0.0001;
    else if (r <= 0.1)
        step = 0.001;
    else if (r <= 1.0)
        step = 0.01;
    else if (r <= 25.0)
        step = 0.1;
    else if (r <= 250.0)
        step = 1.0;
    else if (r <= 500.0)
        step = 5.0;
    else if (r <= 1000.0)
        step = 10.0;
    else if (r <= 10000.0)
        step = 100.0;
    else if (r <= 100000.0)
        step = 1000.0;
    else
        step = r * 0.01;
}

bool parseJsonValue(Value& value, const String& path, const Json& json)
{
    const AttrType type = value.type;
    switch (type) {
    case AttrType::Bool:
        if (!json.is_boolean())
            return kndError(String::format("expected boolean at %s, found %s", path.buf(), jsonKind(json).buf()));
        value.payload.b = json.get<bool>() ? 1 : 0;
        return true;
    case AttrType::Int:
        if (!json.is_number_integer())
            return kndError(String::format("expected (u)int at %s, found %s", path.buf(), jsonKind(json).buf()));
        // Unsigned literals past the signed range wrap, as a 64-bit store does.
        value.payload.i = json.is_number_unsigned() ? static_cast<i64>(json.get<u64>()) : json.get<i64>();
        return true;
    case AttrType::UInt:
        if (!json.is_number_unsigned())
            return kndError(String::format("expected uint at %s, found %s", path.buf(), jsonKind(json).buf()));
        value.payload.u = json.get<u64>();
        return true;
    case AttrType::Real:
        if (!json.is_number())
            return kndError(String::format("expected number at %s, found %s", path.buf(), jsonKind(json).buf()));
        value.payload.r = json.get<double>();
        return true;
    case AttrType::String:
        if (!json.is_string())
            return kndError(String::format("expected string at %s, found %s", path.buf(), jsonKind(json).buf()));
        {
            const std::string& text = json.get_ref<const std::string&>();
            value.setString(String(text.c_str(), text.size()));
        }
        return true;
    default:
        break;
    }

    if (!isVectorForm(type)) {
        kndWarning(String::format("'value' element not supported for '%s' input type [%s]", attrTypeName(type),
                                  path.buf()));
        return true;
    }

    double c[4] = {0.0, 0.0, 0.0, 0.0};
    if (json.is_number()) {
        const double x = json.is_number_unsigned()  ? static_cast<double>(json.get<u64>())
                         : json.is_number_integer() ? static_cast<double>(json.get<i64>())
                                                    : json.get<double>();
        c[0] = c[1] = c[2] = c[3] = x;
    } else if (json.is_object() && json.contains("r") && json["r"].is_number()) {
        getNumber(json, "r", c[0], 0.0);
        getNumber(json, "g", c[1], 0.0);
        getNumber(json, "b", c[2], 0.0);
        getNumber(json, "a", c[3], 1.0);
    } else if (json.is_object() && json.contains("x") && json["x"].is_number()) {
        getNumber(json, "x", c[0], 0.0);
        getNumber(json, "y", c[1], 0.0);
        getNumber(json, "z", c[2], 0.0);
        getNumber(json, "w", c[3], 0.0);
    } else {
        return kndError(String::format("expected vector at %s, found %s", path.buf(), jsonKind(json).buf()));
    }

    // Colours may be written 0 to 255: any component above 1 scales all four.
    if (type == AttrType::Rgba && (c[0] > 1.0 || c[1] > 1.0 || c[2] > 1.0 || c[3] > 1.0))
        for (double& x : c)
            x *= 0.00392156862745098;

    const u64 n = valueComponentCount(type);
    for (u64 i = 0; i < n; ++i)
        value.payload.d[i] = c[i];
    return true;
}

bool parseValue(Input* input, const Json& value)
{
    if (!input)
        return kndError("input null at parseValue");
    AttrInfo* info = input->info();
    const String path = input->pathRef();
    if (!info)
        return kndError(String::format("inputInfo is null for '%s'", path.buf()));

    Value parsed = zeroValueLike(info->defaultValue);
    if (!parseJsonValue(parsed, path, value)) {
        parsed.clear();
        return kndError(String::format("failed to parse value for '%s'", path.buf()));
    }
    storeDefault(info, parsed);
    // The input adopts parsed's storage; the cell keeps its own copy.
    input->replaceValue(parsed);
    return true;
}

bool parseValue(Output* output, const Json& value)
{
    if (!output)
        return kndError("output null at parseValue");
    AttrInfo* info = output->info();
    const String path = output->pathRef();
    if (!info)
        return kndError(String::format("outputInfo is null for '%s'", path.buf()));

    Value parsed = zeroValueLike(info->defaultValue);
    if (!parseJsonValue(parsed, path, value)) {
        parsed.clear();
        return kndError(String::format("failed to parse value for '%s'", path.buf()));
    }
    info->defaultValue.clear();
    info->defaultValue = parsed; // the cell takes over parsed's storage
    return true;
}

bool setLimitType(AttrType type, Value& cell, const char* elementName)
{
    AttrType cellType = AttrType::Null;
    if (type == AttrType::Int || type == AttrType::UInt || type == AttrType::Real)
        cellType = type;
    else if (isRealLike(type))
        cellType = AttrType::Real;
    else
        return kndError(String::format("Cannot set %s on input of type %s", elementName, attrTypeName(type)));
    if (cell.type != cellType) {
        // A cell only ever holds numbers, so nothing is released here.
        cell.clear();
        cell.type = cellType;
    }
    return true;
}

bool parseLimit(Value& cell, const Json& json, bool exclusive, bool upper)
{
    if (!json.is_number())
        return false;
    if (!isIntegral(cell.type) && !isRealLike(cell.type))
        return kndError(
            String::format("cannot assign '%s' to '%s' input", jsonKind(json).buf(), attrTypeName(cell.type)));

    const double d = limitNumber(json);
    constexpr i64 iMin = std::numeric_limits<i64>::min();
    constexpr i64 iMax = std::numeric_limits<i64>::max();
    constexpr u64 uMax = std::numeric_limits<u64>::max();

    if (cell.type == AttrType::Int) {
        i64 v = roundToInt(d);
        if (exclusive && !upper)
            v = v < iMax ? v + 1 : iMax;
        else if (exclusive)
            v = v > iMin + 1 ? v - 1 : iMin + 1;
        cell.payload.i = v;
    } else if (cell.type == AttrType::UInt) {
        u64 v = roundToUInt(d);
        if (exclusive && !upper)
            v = v < uMax ? v + 1 : uMax;
        else if (exclusive)
            v = v > 0 ? v - 1 : 0;
        cell.payload.u = v;
    } else {
        // Real cells, also for vectors and matrices: one range for every
        // component. The exclusive bound is the nearest double inside.
        double v = d;
        if (exclusive)
            v = std::nextafter(v, upper ? -std::numeric_limits<double>::infinity()
                                        : std::numeric_limits<double>::infinity());
        cell.type = AttrType::Real;
        cell.payload.r = v;
    }
    return true;
}

bool checkInputInfo(Input* input)
{
    if (!input)
        return kndError("input is null");
    AttrInfo* info = input->info();
    if (!info)
        return kndError("inputInfo is null");

    const AttrType d = info->defaultValue.type;
    switch (d) {
    case AttrType::Bool:
    case AttrType::String:
        input->setValue(info->defaultValue);
        break;
    case AttrType::Int:
        completeIntegral<i64>(info, d);
        input->setInt(info->defaultValue.payload.i);
        info->setPrecision(0);
        break;
    case AttrType::UInt:
        completeIntegral<u64>(info, d);
        input->setUInt(info->defaultValue.payload.u);
        info->setPrecision(0);
        break;
    default:
        if (isRealLike(d)) {
            completeReal(info);
            input->setValue(info->defaultValue);
        }
        break;
    }

    setEnglishLabelIfMissing(info, input->nameRef());

    // Every node list accepts plain nodes; "node" leads so pickers show it first.
    const Value& v = input->valueRef();
    if (v.type == AttrType::Array && v.elemType() == AttrType::Node) {
        StringVector accepted = info->accepted();
        if (!accepted.contains("node")) {
            accepted.insert(0, "node");
            info->setAccepted(accepted);
        }
    }
    return true;
}

bool checkOutputInfo(Output* output)
{
    if (!output)
        return kndError("output is null");
    AttrInfo* info = output->info();
    if (!info)
        return kndError("outputInfo is null");
    setEnglishLabelIfMissing(info, output->nameRef());
    return true;
}

bool parseOutputs(Node* definition, const Json& outputs)
{
    if (!outputs.is_object())
        return kndError("jsonOutputs must be an object");

    for (const auto& [key, entry] : outputs.items()) {
        const String name(key.c_str(), key.size());
        if (!entry.is_object())
            return kndError("jsonOutput must be an an object");
        if (!name.isSimpleCID())
            return kndError(String::format("string '%s' is not a valid Input name", name.buf()));
        const auto typeIt = entry.find("type");
        if (typeIt == entry.end() || !typeIt->is_string())
            return kndError("jsonOutput missing 'type' attribute");

        const std::string& typeText = typeIt->get_ref<const std::string&>();
        const String typeName(typeText.c_str(), typeText.size());
        AttrType kind = AttrType::Null;
        DataType elementType = DataType::Null;
        if (isValueTypeName(typeName)) {
            kind = valueTypeOf(typeName);
        } else {
            const auto bracket = typeText.rfind('[');
            const bool bufferForm = typeText.size() > 2 && typeText.compare(typeText.size() - 2, 2, "[]") == 0 &&
                                    bracket != std::string::npos;
            const String element = bufferForm ? String(typeText.substr(0, bracket).c_str()) : String();
            if (!bufferForm || !isBufferTypeName(element))
                return kndError(String::format("invalid type '%s' specified for output '%s'", typeName.buf(),
                                               name.buf()));
            kind = AttrType::Buffer;
            elementType = bufferTypeOf(element);
        }

        // Listed again (by a base and by the type itself): the first
        // creation's type and metadata stay, the elements apply again.
        Output* output = definition->findNamedOutput(name, false);
        if (!output) {
            output = kind == AttrType::Buffer ? definition->createBufferOutput(name, elementType)
                                              : definition->createOutput(name, kind);
            if (!output) {
                const String typeShown = kind == AttrType::Buffer ? String(dataTypeName(elementType)) + "[]"
                                                                  : String(attrTypeName(kind));
                return kndError(
                    String::format("failed to create '%s' output '%s'", typeShown.buf(), name.buf()));
            }
            auto* info = new AttrInfo();
            info->defaultValue = Value(output->type());
            output->setAttrInfo(info);
        }
        AttrInfo* info = output ? output->info() : nullptr;
        if (!info)
            return kndError(String::format("failed to get attr info for '%s'", name.buf()));

        const String path = output->pathRef();
        for (const auto& [elementKey, element] : entry.items()) {
            // Messages only: a String of the name is made when one is written.
            const char* elementName = elementKey.c_str();
            if (elementKey == "type" || elementKey == "count") {
                continue;
            } else if (elementKey == "value") {
                if (!parseValue(output, element))
                    return kndError("failed to parse 'value' output element");
            } else if (elementKey == "units") {
                if (!element.is_string())
                    return kndError(String::format("expected string at %s.%s, found %s", path.buf(),
                                                   elementName, jsonKind(element).buf()));
                const std::string& units = element.get_ref<const std::string&>();
                info->setUnits(String(units.c_str(), units.size()));
            } else if (elementKey == "label" || elementKey == "help") {
                if (!parseTexts(elementKey == "label" ? info->labels : info->helps, element))
                    return kndError(String::format("failed to parse %s.%s", path.buf(), elementName));
            } else if (!elementKey.empty() && elementKey.back() == '$') {
                continue;
            } else {
                kndWarning(String::format("unrecognized element at %s: %s", path.buf(), elementName));
            }
        }

        if (!checkOutputInfo(output))
            return kndError(String::format("Failed to check OutputInfo for '%s'", path.buf()));
    }
    return true;
}

} // namespace ox::tovra_sdk::impl
