// Attribute metadata: declared type, default and limit cells, display hints,
// texts, accepted node types and the enumeration of one input or output.

#include "attributes/attr_info.h"

#include <cmath>
#include <limits>

#include <ox/os.h>

#include <tovra_sdk/interfaces/inode.h>

namespace ox::tovra_sdk::impl {

// Gives the key under which a text is stored: empty or "auto" in any letter case ("Auto", "AUTO")
// becomes "en", and any other language is returned unchanged, its letter case included. Only the
// writing side goes through here; label() and help() hand the requested language to
// os::localizedItem as it came.
String storageLanguage(const String& language)
{
    // Asked for every label, help and enumeration item a definition gets.
    static const String automatic("auto");
    if (language.isEmpty() || language.compareNoCase(automatic) == 0)
        return englishLanguage();
    return language;
}

// The returned reference stays valid after the call because the string is a function-local static.
// It is built on the first call, so callers do not depend on the order in which globals are
// initialised.
const String& englishLanguage()
{
    static const String text("en");
    return text;
}

AttrInfo::AttrInfo() = default;

// Gives all five value cells the same declared type, so the default and the four limits start out
// alike. The typed setters later convert into these cells through store().
AttrInfo::AttrInfo(AttrType type)
    : defaultValue(type), min(type), max(type), softMin(type), softMax(type)
{
}

// Empties the five cells and drops the list's reference on each enumeration item. An item that
// someone else still holds a reference to outlives this object.
AttrInfo::~AttrInfo()
{
    defaultValue.clear();
    min.clear();
    max.clear();
    softMin.clear();
    softMax.clear();
    clearEnumItems();
}

void AttrInfo::incRef()
{
    m_refCount.fetch_add(1, std::memory_order_seq_cst);
}

// fetch_sub returns the count from before the subtraction, so exactly one caller sees 1 and
// deletes. A caller must not touch the object after giving up its reference, since another thread
// may have deleted it by then.
void AttrInfo::decRef()
{
    if (m_refCount.fetch_sub(1, std::memory_order_seq_cst) == 1)
        delete this;
}

// ---- accepted node types --------------------------------------------------------

bool AttrInfo::accepts(interfaces::INode* node) const
{
    // A null node is refused even before the list is looked at. With an empty list the loop finds
    // nothing, so no node is accepted either: an empty list does not mean "any type".
    if (!node)
        return false;
    for (const String& name : m_accepted)
        if (node->isTypeOf(name))
            return true;
    return false;
}

// Looks the name up in the list itself, whereas the node overload asks the node through isTypeOf
// about each listed name. The two can therefore differ where a node counts as a type other than
// the name being tested.
bool AttrInfo::accepts(const String& typeName) const
{
    return m_accepted.contains(typeName);
}

bool AttrInfo::setAccepted(const StringVector& names)
{
    // dup() takes an independent list, so names the caller adds or removes afterwards do not
    // change what is accepted here.
    m_accepted = names.dup();
    return true;
}

// ---- texts and hints ------------------------------------------------------------

String AttrInfo::label(const String& language) const
{
    return os::localizedItem(labels, language);
}

// The text is filed under the resolved language, so a label set with "" and one set with "auto"
// both go to the "en" entry.
bool AttrInfo::setLabel(const String& text, const String& language)
{
    labels.set(storageLanguage(language), text);
    return true;
}

String AttrInfo::help(const String& language) const
{
    return os::localizedItem(helps, language);
}

bool AttrInfo::setHelp(const String& text, const String& language)
{
    helps.set(storageLanguage(language), text);
    return true;
}

// Like the other hint setters, it stores the value without a range check and reports true for
// every input.
bool AttrInfo::setPrecision(u64 precision)
{
    m_precision = precision;
    return true;
}

bool AttrInfo::setStep(double step)
{
    m_step = step;
    return true;
}

bool AttrInfo::setRealtime(bool realtime)
{
    m_realtime = realtime;
    return true;
}

bool AttrInfo::setUnits(const String& units)
{
    m_units = units;
    return true;
}

// ---- enumeration ----------------------------------------------------------------

EnumItem* AttrInfo::enumItem(u64 index) const
{
    // An index past the end gives null. No reference is added for the caller, so the pointer is
    // good only while the list keeps the item; call incRef to hold it beyond clearEnumItems().
    return index < enumItems.size() ? enumItems[index] : nullptr;
}

// Matches the item's value text, not its label, ignoring letter case. Duplicates are not refused
// when items are added, so here and in the other two lookups the earliest match wins.
EnumItem* AttrInfo::findEnumItem(const String& value) const
{
    for (EnumItem* item : enumItems)
        if (item->strValue().compareNoCase(value) == 0)
            return item;
    return nullptr;
}

EnumItem* AttrInfo::findEnumItem(double value) const
{
    // The tolerance is absolute: 0.1 + 0.2 finds an item of 0.3, but for values in the hundred
    // thousands neighbouring doubles already lie more than 1e-12 apart, so only an equal value
    // matches. NaN matches nothing.
    for (EnumItem* item : enumItems)
        if (std::fabs(item->realValue() - value) < 1e-12)
            return item;
    return nullptr;
}

EnumItem* AttrInfo::findEnumItem(i64 value) const
{
    // Items added from doubles take part with their truncated value: after adding 2.2 and then
    // 2.7, a search for 2 returns the item of 2.2.
    for (EnumItem* item : enumItems)
        if (item->intValue() == value)
            return item;
    return nullptr;
}

EnumItem* AttrInfo::addEnumItem(const String& value, const String& label, const String& help,
                                const String& language)
{
    // A text item takes its position as its number, so the third item added gets 2 and 2.0. The
    // count must be read before the item is appended.
    const i64 n = static_cast<i64>(enumItems.size());
    return appendEnumItem(n, static_cast<double>(n), value, label, help, language);
}

EnumItem* AttrInfo::addEnumItem(double value, const String& label, const String& help,
                                const String& language)
{
    // Truncation toward zero; out-of-range doubles saturate instead of being undefined.
    double t = std::trunc(value);
    i64 iv = 0;
    // NaN needs its own branch because it fails both range comparisons and would reach the cast.
    // The upper test uses >= since 2^63 is exact as a double but one above the largest i64, while
    // -2^63 itself fits and is cast normally. Examples: 2.7 gives 2, -2.7 gives -2, 1e300 gives
    // the largest i64.
    if (std::isnan(t))
        iv = 0;
    else if (t >= 9223372036854775808.0)
        iv = std::numeric_limits<i64>::max();
    else if (t < -9223372036854775808.0)
        iv = std::numeric_limits<i64>::min();
    else
        iv = static_cast<i64>(t);
    return appendEnumItem(iv, value, String::format(value), label, help, language);
}

EnumItem* AttrInfo::addEnumItem(i64 value, const String& label, const String& help,
                                const String& language)
{
    // The text is made from the integer, so it keeps every digit; the real value is exact only up
    // to 2^53 in magnitude, beyond which neighbouring integers can share one double.
    return appendEnumItem(value, static_cast<double>(value),
                          String::format(static_cast<long long>(value)), label, help, language);
}

// Common end of the three addEnumItem overloads. The item's index is the list size before the
// append, so indexes run from 0 without gaps until the list is cleared. The returned pointer is
// borrowed from the list.
EnumItem* AttrInfo::appendEnumItem(i64 intValue, double realValue, const String& strValue,
                                   const String& label, const String& help, const String& language)
{
    // The item starts with one reference, which the list keeps.
    EnumItem* item = new EnumItem(static_cast<i64>(enumItems.size()), intValue, realValue, strValue);
    const String lang = storageLanguage(language);
    // An empty label falls back to the value text, so each item has something to show in this
    // language. An empty help text, by contrast, leaves no entry at all.
    item->labels.set(lang, label.isEmpty() ? strValue : label);
    if (!help.isEmpty())
        item->helps.set(lang, help);
    enumItems.push_back(item);
    return item;
}

void AttrInfo::clearEnumItems()
{
    // Only the list's own reference is dropped, so items held elsewhere stay alive. The list is
    // emptied straight afterwards because its pointers may already refer to deleted items.
    for (EnumItem* item : enumItems)
        item->decRef();
    enumItems.clear();
}

// ---- typed reads and writes of the cells --------------------------------------------

namespace {

// Unlike the value getters, this converts nothing: a cell of another type gives false and a null
// node. A node cell that holds null still gives true, so callers must test the pointer as well. No
// reference is added for the caller.
bool readNode(const Value& cell, interfaces::INode** out)
{
    *out = nullptr;
    if (cell.type != AttrType::Node)
        return false;
    *out = cell.payload.node;
    return true;
}

// The result is reset before the type test, so a failed read leaves an empty BufRef and not the
// caller's earlier one. On success it is built from the cell's own data pointer, element type and
// count, with no conversion of elements.
bool readBuffer(const Value& cell, BufRef* out)
{
    *out = BufRef();
    if (cell.type != AttrType::Buffer)
        return false;
    const ValueBuffer& b = cell.payload.buffer;
    *out = BufRef(b.data, b.elemType, b.count, dataTypeSize(b.elemType), 0, false);
    return true;
}

// Converts value into cell; the temporary's text (if any) is released afterwards.
bool store(Value value, Value& cell)
{
    // The outcome is kept in a local because value must still hold its contents during the
    // conversion and is cleared before the function returns.
    const bool ok = value.storeInto(cell);
    value.clear();
    return ok;
}

} // namespace

// Defines every typed getter and setter of one cell. Getters pass on the conversion result of
// Value; setters wrap the argument in a temporary Value and let store() convert it to the cell,
// returning false when that fails. A new value type needs a getter and a setter line here, which
// then serves all five cells.
#define OX_CELL_FAMILY(get, Set, cell)                                                             \
    bool AttrInfo::get##Buffer(BufRef* out) const { return readBuffer(cell, out); }                \
    bool AttrInfo::get##Node(interfaces::INode** out) const { return readNode(cell, out); }        \
    bool AttrInfo::get##String(String* out) const { return cell.asString(out); }                   \
    bool AttrInfo::get##Mat4(math::MatT<4, double>* out) const { return cell.asMat4(out); }        \
    bool AttrInfo::get##Mat3(math::MatT<3, double>* out) const { return cell.asMat3(out); }        \
    bool AttrInfo::get##Rgba(math::RgbaT<double>* out) const { return cell.asRgba(out); }          \
    bool AttrInfo::get##Quat(math::QuatT<double>* out) const { return cell.asQuat(out); }          \
    bool AttrInfo::get##Pos3(math::PosT<3, double>* out) const { return cell.asPos3(out); }        \
    bool AttrInfo::get##Pos2(math::PosT<2, double>* out) const { return cell.asPos2(out); }        \
    bool AttrInfo::get##Vec4(math::VecT<4, double>* out) const { return cell.asVec4(out); }        \
    bool AttrInfo::get##Vec3(math::VecT<3, double>* out) const { return cell.asVec3(out); }        \
    bool AttrInfo::get##Vec2(math::VecT<2, double>* out) const { return cell.asVec2(out); }        \
    bool AttrInfo::get##Real(double* out) const { return cell.asReal(out); }                       \
    bool AttrInfo::get##UInt(u64* out) const { return cell.asUInt(out); }                          \
    bool AttrInfo::get##Int(i64* out) const { return cell.asInt(out); }                            \
    bool AttrInfo::get##Bool(bool* out) const { return cell.asBool(out); }                         \
    /* Buffer and node cells are written by the node-definition reader only. */                    \
    bool AttrInfo::set##Set##Buffer(const BufRef&) { return false; }                               \
    bool AttrInfo::set##Set##Node(interfaces::INode*) { return false; }                            \
    bool AttrInfo::set##Set##String(const String& v) { return store(Value::fromString(v), cell); } \
    bool AttrInfo::set##Set##Mat4(const math::MatT<4, double>& v)                                  \
    {                                                                                              \
        return store(Value::fromMat4(v), cell);                                                    \
    }                                                                                              \
    bool AttrInfo::set##Set##Mat3(const math::MatT<3, double>& v)                                  \
    {                                                                                              \
        return store(Value::fromMat3(v), cell);                                                    \
    }                                                                                              \
    bool AttrInfo::set##Set##Rgba(const math::RgbaT<double>& v)                                    \
    {                                                                                              \
        return store(Value::fromRgba(v), cell);                                                    \
    }                                                                                              \
    bool AttrInfo::set##Set##Quat(const math::QuatT<double>& v)                                    \
    {                                                                                              \
        return store(Value::fromQuat(v), cell);                                                    \
    }                                                                                              \
    bool AttrInfo::set##Set##Pos3(const math::PosT<3, double>& v)                                  \
    {                                                                                              \
        return store(Value::fromPos3(v), cell);                                                    \
    }                                                                                              \
    bool AttrInfo::set##Set##Pos2(const math::PosT<2, double>& v)                                  \
    {                                                                                              \
        return store(Value::fromPos2(v), cell);                                                    \
    }                                                                                              \
    bool AttrInfo::set##Set##Vec4(const math::VecT<4, double>& v)                                  \
    {                                                                                              \
        return store(Value::fromVec4(v), cell);                                                    \
    }                                                                                              \
    bool AttrInfo::set##Set##Vec3(const math::VecT<3, double>& v)                                  \
    {                                                                                              \
        return store(Value::fromVec3(v), cell);                                                    \
    }                                                                                              \
    bool AttrInfo::set##Set##Vec2(const math::VecT<2, double>& v)                                  \
    {                                                                                              \
        return store(Value::fromVec2(v), cell);                                                    \
    }                                                                                              \
    bool AttrInfo::set##Set##Real(double v) { return store(Value::fromReal(v), cell); }            \
    bool AttrInfo::set##Set##UInt(u64 v) { return store(Value::fromUInt(v), cell); }               \
    bool AttrInfo::set##Set##Int(i64 v) { return store(Value::fromInt(v), cell); }                 \
    bool AttrInfo::set##Set##Bool(bool v) { return store(Value::fromBool(v), cell); }

// The first two arguments only form method names and the third is the member used: this line
// yields defaultReal() and setDefaultReal() on defaultValue. The keyword default is allowed as an
// argument because it is only ever pasted into a longer name. Each cell is written alone; no
// setter compares it with the other four.
OX_CELL_FAMILY(default, Default, defaultValue)
OX_CELL_FAMILY(min, Min, min)
OX_CELL_FAMILY(max, Max, max)
OX_CELL_FAMILY(softMin, SoftMin, softMin)
OX_CELL_FAMILY(softMax, SoftMax, softMax)

#undef OX_CELL_FAMILY

} // namespace ox::tovra_sdk::impl
