/*
 * Describes an input or output apart from its current value: which types it takes, its translated
 * texts, number settings, an optional enumeration, and five value cells for the default and the
 * limits. Input forwards its metadata queries here and, when a setter finds no record, makes one
 * and adds the first reference itself. Since a cloned input points at the same record as its
 * source, a change made through one holder is seen by all of them. References are counted on two
 * levels: holders count on the record, and the record's list counts on its enumeration items.
 */
#pragma once
// impl::AttrInfo: the metadata record of one input or output.
//
// The node-definition reader fills the public fields directly (it alone may set
// a cell's type); everything else goes through the interface. Inputs and
// outputs hold the record through a counted reference and may share it. Nothing
// here locks: the reader fills a record before anyone else can reach it.

#include <atomic>

#include <ox/ds/hashmap.h>
#include <ox/ds/vector.h>
#include <ox/string.h>
#include <ox/string_vector.h>
#include <ox/types.h>

#include <tovra_sdk/interfaces/iattr_info.h>

#include "attributes/enum_item.h"
#include "attributes/value.h"

namespace ox::tovra_sdk::impl {

// The private destructor means a record cannot be a local variable or be deleted by a holder; it
// is created with new and given up through decRef. Code that keeps a pointer to it beyond the
// current call needs a reference of its own.
class OX_API AttrInfo final : public interfaces::IAttrInfo {
public:
    using TextMap = ox::ds::HashMap<ox::String, ox::String>;

    // All five cells of type Null (the reader sets their types), or all of the
    // given type with a zero payload (metadata made on demand for an input).
    // The count starts at 0: the first holder adds the first reference.
    AttrInfo();
    // Input::ensureInfo passes the type of the input's value, or the setter's type while that
    // value is still Null. A Real input without metadata thus gets five Real cells, each zero, and
    // not five Null ones. The constructor is explicit so that a bare AttrType never turns into a
    // record by conversion.
    explicit AttrInfo(AttrType type);

    // Each incRef must be matched by one decRef. Input adds a reference when it takes a record in
    // setAttrInfo, shares one in its cloning constructor or makes one in ensureInfo, and gives it
    // back when the record is replaced or the input is destroyed.
    void incRef() override;
    void decRef() override;
    // For tests and diagnostics: the count may change right after it is read.
    i32 refCount() const { return m_refCount.load(std::memory_order_relaxed); }

    // Input::accepts forwards to these two checks. An array element without its own record asks
    // its array, so one list can serve every element; when no record is found that way, the answer
    // is false and nothing here is called.
    bool accepts(interfaces::INode* node) const override;
    bool accepts(const ox::String& typeName) const override;
    // Returned by value, so editing the result does not change the record; a changed list has to
    // go back through setAccepted.
    ox::StringVector accepted() const override { return m_accepted; }
    bool setAccepted(const ox::StringVector& names) override;

    // An empty result counts as having no label: Input::label then shows the input's name in title
    // case.
    ox::String label(const ox::String& language) const override;
    // Input hands this result straight to its own caller, as it does for setHelp and setAccepted,
    // so a false here is what the user of the input sees.
    bool setLabel(const ox::String& text, const ox::String& language) override;
    // Unlike the label, an empty help text has no substitute in Input::help and reaches the caller
    // as it is.
    ox::String help(const ox::String& language) const override;
    bool setHelp(const ox::String& text, const ox::String& language) override;

    // This getter and the ones for step, realtime and units read plain members, while only the
    // reference count is atomic. Threads may therefore take and drop references at the same time,
    // but a setter running beside a reader needs ordering from outside.
    u64 precision() const override { return m_precision; }
    bool setPrecision(u64 precision) override;
    double step() const override { return m_step; }
    bool setStep(double step) override;
    bool realtime() const override { return m_realtime; }
    bool setRealtime(bool realtime) override;
    ox::String units() const override { return m_units; }
    bool setUnits(const ox::String& units) override;

    // Derived from the list, with no flag to keep in step: the first item added makes this an
    // enumeration, and emptying the list ends it. An enumeration with no items cannot be
    // expressed.
    bool isEnum() const override { return !enumItems.empty(); }
    u64 enumItemCount() const override { return enumItems.size(); }
    // The result is a bare pointer to an item the list keeps alive. To use it after
    // clearEnumItems, hold a reference to the item as well.
    EnumItem* enumItem(u64 index) const override;
    // The three lookups differ only in argument type. A plain int converts equally well to double
    // and to i64, so findEnumItem(3) does not compile; write i64(3) to search by integer or 3.0 to
    // search by real value.
    EnumItem* findEnumItem(const ox::String& value) const override;
    EnumItem* findEnumItem(double value) const override;
    EnumItem* findEnumItem(i64 value) const override;
    // The argument type of the value picks the form, and all three end in appendEnumItem, which
    // takes an integer, a real and a string together. Each form therefore has to supply the two
    // representations its caller did not give.
    EnumItem* addEnumItem(const ox::String& value, const ox::String& label, const ox::String& help,
                          const ox::String& language) override;
    EnumItem* addEnumItem(double value, const ox::String& label, const ox::String& help,
                          const ox::String& language) override;
    // As with the lookups, an int literal is ambiguous between this form and the double one and
    // needs a cast.
    EnumItem* addEnumItem(i64 value, const ox::String& label, const ox::String& help,
                          const ox::String& language) override;

    // Drops the list's reference to every item, in order, and empties the list.
    void clearEnumItems();

    // From here on come ten groups of the same sixteen types: getters for the five cells, then
    // setters for them. A new value type needs a method in every group, and the override on each
    // one makes the compiler check it against the interface. Getters deliver through out and
    // report success in the result, so a caller should give out a sensible value first.
    // Input::typeString does so with a fresh BufRef, of which it uses only the element type.
    bool defaultBuffer(ox::BufRef* out) const override;
    // The node comes back as a raw interface pointer, so the signature alone gives the caller no
    // counted handle to it.
    bool defaultNode(interfaces::INode** out) const override;
    bool defaultString(ox::String* out) const override;
    bool defaultMat4(ox::math::MatT<4, double>* out) const override;
    bool defaultMat3(ox::math::MatT<3, double>* out) const override;
    bool defaultRgba(ox::math::RgbaT<double>* out) const override;
    bool defaultQuat(ox::math::QuatT<double>* out) const override;
    bool defaultPos3(ox::math::PosT<3, double>* out) const override;
    bool defaultPos2(ox::math::PosT<2, double>* out) const override;
    bool defaultVec4(ox::math::VecT<4, double>* out) const override;
    bool defaultVec3(ox::math::VecT<3, double>* out) const override;
    bool defaultVec2(ox::math::VecT<2, double>* out) const override;
    bool defaultReal(double* out) const override;
    bool defaultUInt(u64* out) const override;
    bool defaultInt(i64* out) const override;
    bool defaultBool(bool* out) const override;
    // Hard minimum, in the same type order as the default group. Keeping the order equal makes a
    // missing type easy to spot.
    bool minBuffer(ox::BufRef* out) const override;
    bool minNode(interfaces::INode** out) const override;
    bool minString(ox::String* out) const override;
    bool minMat4(ox::math::MatT<4, double>* out) const override;
    bool minMat3(ox::math::MatT<3, double>* out) const override;
    bool minRgba(ox::math::RgbaT<double>* out) const override;
    bool minQuat(ox::math::QuatT<double>* out) const override;
    bool minPos3(ox::math::PosT<3, double>* out) const override;
    bool minPos2(ox::math::PosT<2, double>* out) const override;
    bool minVec4(ox::math::VecT<4, double>* out) const override;
    bool minVec3(ox::math::VecT<3, double>* out) const override;
    bool minVec2(ox::math::VecT<2, double>* out) const override;
    bool minReal(double* out) const override;
    bool minUInt(u64* out) const override;
    bool minInt(i64* out) const override;
    bool minBool(bool* out) const override;
    bool maxBuffer(ox::BufRef* out) const override;
    bool maxNode(interfaces::INode** out) const override;
    bool maxString(ox::String* out) const override;
    bool maxMat4(ox::math::MatT<4, double>* out) const override;
    bool maxMat3(ox::math::MatT<3, double>* out) const override;
    bool maxRgba(ox::math::RgbaT<double>* out) const override;
    bool maxQuat(ox::math::QuatT<double>* out) const override;
    bool maxPos3(ox::math::PosT<3, double>* out) const override;
    bool maxPos2(ox::math::PosT<2, double>* out) const override;
    bool maxVec4(ox::math::VecT<4, double>* out) const override;
    bool maxVec3(ox::math::VecT<3, double>* out) const override;
    bool maxVec2(ox::math::VecT<2, double>* out) const override;
    bool maxReal(double* out) const override;
    bool maxUInt(u64* out) const override;
    bool maxInt(i64* out) const override;
    bool maxBool(bool* out) const override;
    // Soft limits have cells of their own, so they can be read and set independently of the hard
    // ones.
    bool softMinBuffer(ox::BufRef* out) const override;
    bool softMinNode(interfaces::INode** out) const override;
    bool softMinString(ox::String* out) const override;
    bool softMinMat4(ox::math::MatT<4, double>* out) const override;
    bool softMinMat3(ox::math::MatT<3, double>* out) const override;
    bool softMinRgba(ox::math::RgbaT<double>* out) const override;
    bool softMinQuat(ox::math::QuatT<double>* out) const override;
    bool softMinPos3(ox::math::PosT<3, double>* out) const override;
    bool softMinPos2(ox::math::PosT<2, double>* out) const override;
    bool softMinVec4(ox::math::VecT<4, double>* out) const override;
    bool softMinVec3(ox::math::VecT<3, double>* out) const override;
    bool softMinVec2(ox::math::VecT<2, double>* out) const override;
    bool softMinReal(double* out) const override;
    bool softMinUInt(u64* out) const override;
    bool softMinInt(i64* out) const override;
    bool softMinBool(bool* out) const override;
    bool softMaxBuffer(ox::BufRef* out) const override;
    bool softMaxNode(interfaces::INode** out) const override;
    bool softMaxString(ox::String* out) const override;
    bool softMaxMat4(ox::math::MatT<4, double>* out) const override;
    bool softMaxMat3(ox::math::MatT<3, double>* out) const override;
    bool softMaxRgba(ox::math::RgbaT<double>* out) const override;
    bool softMaxQuat(ox::math::QuatT<double>* out) const override;
    bool softMaxPos3(ox::math::PosT<3, double>* out) const override;
    bool softMaxPos2(ox::math::PosT<2, double>* out) const override;
    bool softMaxVec4(ox::math::VecT<4, double>* out) const override;
    bool softMaxVec3(ox::math::VecT<3, double>* out) const override;
    bool softMaxVec2(ox::math::VecT<2, double>* out) const override;
    bool softMaxReal(double* out) const override;
    bool softMaxUInt(u64* out) const override;
    bool softMaxInt(i64* out) const override;
    bool softMaxBool(bool* out) const override;
    // The setters mirror the getters cell by cell. They take a value and not a type, since
    // choosing a cell's type is left to the reader; a caller should check the result before
    // relying on the new value.
    bool setDefaultBuffer(const ox::BufRef& value) override;
    bool setDefaultNode(interfaces::INode* value) override;
    bool setDefaultString(const ox::String& value) override;
    bool setDefaultMat4(const ox::math::MatT<4, double>& value) override;
    bool setDefaultMat3(const ox::math::MatT<3, double>& value) override;
    bool setDefaultRgba(const ox::math::RgbaT<double>& value) override;
    bool setDefaultQuat(const ox::math::QuatT<double>& value) override;
    bool setDefaultPos3(const ox::math::PosT<3, double>& value) override;
    bool setDefaultPos2(const ox::math::PosT<2, double>& value) override;
    bool setDefaultVec4(const ox::math::VecT<4, double>& value) override;
    bool setDefaultVec3(const ox::math::VecT<3, double>& value) override;
    bool setDefaultVec2(const ox::math::VecT<2, double>& value) override;
    bool setDefaultReal(double value) override;
    bool setDefaultUInt(u64 value) override;
    bool setDefaultInt(i64 value) override;
    bool setDefaultBool(bool value) override;
    bool setMinBuffer(const ox::BufRef& value) override;
    bool setMinNode(interfaces::INode* value) override;
    bool setMinString(const ox::String& value) override;
    bool setMinMat4(const ox::math::MatT<4, double>& value) override;
    bool setMinMat3(const ox::math::MatT<3, double>& value) override;
    bool setMinRgba(const ox::math::RgbaT<double>& value) override;
    bool setMinQuat(const ox::math::QuatT<double>& value) override;
    bool setMinPos3(const ox::math::PosT<3, double>& value) override;
    bool setMinPos2(const ox::math::PosT<2, double>& value) override;
    bool setMinVec4(const ox::math::VecT<4, double>& value) override;
    bool setMinVec3(const ox::math::VecT<3, double>& value) override;
    bool setMinVec2(const ox::math::VecT<2, double>& value) override;
    bool setMinReal(double value) override;
    bool setMinUInt(u64 value) override;
    bool setMinInt(i64 value) override;
    bool setMinBool(bool value) override;
    bool setMaxBuffer(const ox::BufRef& value) override;
    bool setMaxNode(interfaces::INode* value) override;
    bool setMaxString(const ox::String& value) override;
    bool setMaxMat4(const ox::math::MatT<4, double>& value) override;
    bool setMaxMat3(const ox::math::MatT<3, double>& value) override;
    bool setMaxRgba(const ox::math::RgbaT<double>& value) override;
    bool setMaxQuat(const ox::math::QuatT<double>& value) override;
    bool setMaxPos3(const ox::math::PosT<3, double>& value) override;
    bool setMaxPos2(const ox::math::PosT<2, double>& value) override;
    bool setMaxVec4(const ox::math::VecT<4, double>& value) override;
    bool setMaxVec3(const ox::math::VecT<3, double>& value) override;
    bool setMaxVec2(const ox::math::VecT<2, double>& value) override;
    bool setMaxReal(double value) override;
    bool setMaxUInt(u64 value) override;
    bool setMaxInt(i64 value) override;
    bool setMaxBool(bool value) override;
    bool setSoftMinBuffer(const ox::BufRef& value) override;
    bool setSoftMinNode(interfaces::INode* value) override;
    bool setSoftMinString(const ox::String& value) override;
    bool setSoftMinMat4(const ox::math::MatT<4, double>& value) override;
    bool setSoftMinMat3(const ox::math::MatT<3, double>& value) override;
    bool setSoftMinRgba(const ox::math::RgbaT<double>& value) override;
    bool setSoftMinQuat(const ox::math::QuatT<double>& value) override;
    bool setSoftMinPos3(const ox::math::PosT<3, double>& value) override;
    bool setSoftMinPos2(const ox::math::PosT<2, double>& value) override;
    bool setSoftMinVec4(const ox::math::VecT<4, double>& value) override;
    bool setSoftMinVec3(const ox::math::VecT<3, double>& value) override;
    bool setSoftMinVec2(const ox::math::VecT<2, double>& value) override;
    bool setSoftMinReal(double value) override;
    bool setSoftMinUInt(u64 value) override;
    bool setSoftMinInt(i64 value) override;
    bool setSoftMinBool(bool value) override;
    bool setSoftMaxBuffer(const ox::BufRef& value) override;
    bool setSoftMaxNode(interfaces::INode* value) override;
    bool setSoftMaxString(const ox::String& value) override;
    bool setSoftMaxMat4(const ox::math::MatT<4, double>& value) override;
    bool setSoftMaxMat3(const ox::math::MatT<3, double>& value) override;
    bool setSoftMaxRgba(const ox::math::RgbaT<double>& value) override;
    bool setSoftMaxQuat(const ox::math::QuatT<double>& value) override;
    bool setSoftMaxPos3(const ox::math::PosT<3, double>& value) override;
    bool setSoftMaxPos2(const ox::math::PosT<2, double>& value) override;
    bool setSoftMaxVec4(const ox::math::VecT<4, double>& value) override;
    bool setSoftMaxVec3(const ox::math::VecT<3, double>& value) override;
    bool setSoftMaxVec2(const ox::math::VecT<2, double>& value) override;
    bool setSoftMaxReal(double value) override;
    bool setSoftMaxUInt(u64 value) override;
    bool setSoftMaxInt(i64 value) override;
    bool setSoftMaxBool(bool value) override;

    // The default cell: the declared type and default value (Array with the
    // element type in its payload for array inputs, Buffer with the element
    // data type for buffer inputs).
    Value defaultValue;
    // The enumeration in insertion order; one reference per item.
    ox::ds::Vector<EnumItem*> enumItems;
    // The limit cells: hard and soft minimum and maximum.
    Value min;
    // The limits only describe the input. Its typed getters never consult these cells, so a stored
    // value outside the range is returned unclamped.
    Value max;
    Value softMin;
    Value softMax;
    // Language code to label and help text.
    TextMap labels;
    // Kept apart from the labels, so a language may have a label without a help text or the other
    // way round.
    TextMap helps;

private:
    // Private so that holders cannot bypass the count with delete.
    ~AttrInfo() override;

    // The shared step of the three addEnumItem forms.
    EnumItem* appendEnumItem(i64 intValue, double realValue, const ox::String& strValue,
                             const ox::String& label, const ox::String& help, const ox::String& language);

    // Starts at 0, whereas Input and EnumItem begin life with one reference. Code that creates a
    // record must call incRef before passing it on, or the first matching pair of incRef and
    // decRef elsewhere brings the count back to zero.
    std::atomic<i32> m_refCount{0};
    // Type names, not type values: the list can be compared with the name given to accepts.
    ox::StringVector m_accepted;
    // The initial values from here to the units hold for a record made on demand too, until a
    // setter replaces them.
    u64 m_precision = 3;
    double m_step = 0.0;
    bool m_realtime = true;
    ox::String m_units;
};

// The language code a text is stored under: "" and "auto" (any case) mean "en".
ox::String storageLanguage(const ox::String& language);
// The language code "en", made once: every input and item gets an English label.
const ox::String& englishLanguage();

} // namespace ox::tovra_sdk::impl
