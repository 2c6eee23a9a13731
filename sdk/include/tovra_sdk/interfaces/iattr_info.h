#pragma once
// The interface of attribute metadata: the declared type, default value and
// limits, display hints, labels and help texts, accepted node types and the
// enumeration of one input or output.
//
// Slot order is fixed and shared with code built separately: never reorder,
// only append. The record stores; it never checks a value against its limits
// and logs nothing, so callers decide what a refused read or write means.

#include <ox/data_type.h>
#include <ox/math.h>
#include <ox/refcounted.h>
#include <ox/string.h>
#include <ox/string_vector.h>
#include <ox/types.h>

namespace ox::tovra_sdk::interfaces {

class INode;
class IEnumItem;

class OX_API IAttrInfo : public ox::IRefCounted {
public:
    // Whether a node-valued input takes node: some accepted name is the node's
    // type or one of its bases. False for null and for an empty list.
    virtual bool accepts(INode* node) const = 0;
    // Whether the accepted list holds exactly typeName (case-sensitive).
    virtual bool accepts(const ox::String& typeName) const = 0;
    // The stored list itself: a handle sharing it, not a copy.
    virtual ox::StringVector accepted() const = 0;
    // Stores a copy of names; always true.
    virtual bool setAccepted(const ox::StringVector& names) = 0;

    // Label and help in a language: the language's entry, else the current
    // locale's, else "en", else empty. Storing under "" or "auto" stores "en".
    virtual ox::String label(const ox::String& language) const = 0;
    virtual bool setLabel(const ox::String& text, const ox::String& language) = 0;
    virtual ox::String help(const ox::String& language) const = 0;
    virtual bool setHelp(const ox::String& text, const ox::String& language) = 0;

    // Display hints, stored unchecked; the setters always return true.
    virtual u64 precision() const = 0;
    virtual bool setPrecision(u64 precision) = 0;
    virtual double step() const = 0;
    virtual bool setStep(double step) = 0;
    virtual bool realtime() const = 0;
    virtual bool setRealtime(bool realtime) = 0;
    virtual ox::String units() const = 0;
    virtual bool setUnits(const ox::String& units) = 0;

    // Enumeration. Items are returned without an added reference; a holder that
    // keeps one past the list's life takes its own.
    virtual bool isEnum() const = 0;
    virtual u64 enumItemCount() const = 0;
    // Null at or past the count.
    virtual IEnumItem* enumItem(u64 index) const = 0;
    // First item whose string value matches ignoring ASCII case / whose real
    // value lies within 1e-12 / whose integer value is equal; null when none.
    virtual IEnumItem* findEnumItem(const ox::String& value) const = 0;
    virtual IEnumItem* findEnumItem(double value) const = 0;
    virtual IEnumItem* findEnumItem(i64 value) const = 0;
    // Appends an item; its index is the item count before the call. A text
    // value gets that index as integer and real value; a double is truncated for
    // the integer value; an integer gives its decimal text. An empty label
    // becomes the string value; an empty help stores nothing.
    virtual IEnumItem* addEnumItem(const ox::String& value, const ox::String& label,
                                   const ox::String& help, const ox::String& language) = 0;
    virtual IEnumItem* addEnumItem(double value, const ox::String& label, const ox::String& help,
                                   const ox::String& language) = 0;
    virtual IEnumItem* addEnumItem(i64 value, const ox::String& label, const ox::String& help,
                                   const ox::String& language) = 0;

    // Typed reads of the default and limit cells. Each writes its fallback
    // (zero, (0,0,0,1) for Quat and Rgba, identity matrices, empty text, null
    // node, empty buffer reference) and then, when the cell's type can be read
    // as the asked type, the converted cell; false leaves the fallback. The
    // node read adds no reference; the buffer read is a view of the cell.
    // default cell reads
    virtual bool defaultBuffer(ox::BufRef* out) const = 0;
    virtual bool defaultNode(INode** out) const = 0;
    virtual bool defaultString(ox::String* out) const = 0;
    virtual bool defaultMat4(ox::math::MatT<4, double>* out) const = 0;
    virtual bool defaultMat3(ox::math::MatT<3, double>* out) const = 0;
    virtual bool defaultRgba(ox::math::RgbaT<double>* out) const = 0;
    virtual bool defaultQuat(ox::math::QuatT<double>* out) const = 0;
    virtual bool defaultPos3(ox::math::PosT<3, double>* out) const = 0;
    virtual bool defaultPos2(ox::math::PosT<2, double>* out) const = 0;
    virtual bool defaultVec4(ox::math::VecT<4, double>* out) const = 0;
    virtual bool defaultVec3(ox::math::VecT<3, double>* out) const = 0;
    virtual bool defaultVec2(ox::math::VecT<2, double>* out) const = 0;
    virtual bool defaultReal(double* out) const = 0;
    virtual bool defaultUInt(u64* out) const = 0;
    virtual bool defaultInt(i64* out) const = 0;
    virtual bool defaultBool(bool* out) const = 0;
    // min cell reads
    virtual bool minBuffer(ox::BufRef* out) const = 0;
    virtual bool minNode(INode** out) const = 0;
    virtual bool minString(ox::String* out) const = 0;
    virtual bool minMat4(ox::math::MatT<4, double>* out) const = 0;
    virtual bool minMat3(ox::math::MatT<3, double>* out) const = 0;
    virtual bool minRgba(ox::math::RgbaT<double>* out) const = 0;
    virtual bool minQuat(ox::math::QuatT<double>* out) const = 0;
    virtual bool minPos3(ox::math::PosT<3, double>* out) const = 0;
    virtual bool minPos2(ox::math::PosT<2, double>* out) const = 0;
    virtual bool minVec4(ox::math::VecT<4, double>* out) const = 0;
    virtual bool minVec3(ox::math::VecT<3, double>* out) const = 0;
    virtual bool minVec2(ox::math::VecT<2, double>* out) const = 0;
    virtual bool minReal(double* out) const = 0;
    virtual bool minUInt(u64* out) const = 0;
    virtual bool minInt(i64* out) const = 0;
    virtual bool minBool(bool* out) const = 0;
    // max cell reads
    virtual bool maxBuffer(ox::BufRef* out) const = 0;
    virtual bool maxNode(INode** out) const = 0;
    virtual bool maxString(ox::String* out) const = 0;
    virtual bool maxMat4(ox::math::MatT<4, double>* out) const = 0;
    virtual bool maxMat3(ox::math::MatT<3, double>* out) const = 0;
    virtual bool maxRgba(ox::math::RgbaT<double>* out) const = 0;
    virtual bool maxQuat(ox::math::QuatT<double>* out) const = 0;
    virtual bool maxPos3(ox::math::PosT<3, double>* out) const = 0;
    virtual bool maxPos2(ox::math::PosT<2, double>* out) const = 0;
    virtual bool maxVec4(ox::math::VecT<4, double>* out) const = 0;
    virtual bool maxVec3(ox::math::VecT<3, double>* out) const = 0;
    virtual bool maxVec2(ox::math::VecT<2, double>* out) const = 0;
    virtual bool maxReal(double* out) const = 0;
    virtual bool maxUInt(u64* out) const = 0;
    virtual bool maxInt(i64* out) const = 0;
    virtual bool maxBool(bool* out) const = 0;
    // softMin cell reads
    virtual bool softMinBuffer(ox::BufRef* out) const = 0;
    virtual bool softMinNode(INode** out) const = 0;
    virtual bool softMinString(ox::String* out) const = 0;
    virtual bool softMinMat4(ox::math::MatT<4, double>* out) const = 0;
    virtual bool softMinMat3(ox::math::MatT<3, double>* out) const = 0;
    virtual bool softMinRgba(ox::math::RgbaT<double>* out) const = 0;
    virtual bool softMinQuat(ox::math::QuatT<double>* out) const = 0;
    virtual bool softMinPos3(ox::math::PosT<3, double>* out) const = 0;
    virtual bool softMinPos2(ox::math::PosT<2, double>* out) const = 0;
    virtual bool softMinVec4(ox::math::VecT<4, double>* out) const = 0;
    virtual bool softMinVec3(ox::math::VecT<3, double>* out) const = 0;
    virtual bool softMinVec2(ox::math::VecT<2, double>* out) const = 0;
    virtual bool softMinReal(double* out) const = 0;
    virtual bool softMinUInt(u64* out) const = 0;
    virtual bool softMinInt(i64* out) const = 0;
    virtual bool softMinBool(bool* out) const = 0;
    // softMax cell reads
    virtual bool softMaxBuffer(ox::BufRef* out) const = 0;
    virtual bool softMaxNode(INode** out) const = 0;
    virtual bool softMaxString(ox::String* out) const = 0;
    virtual bool softMaxMat4(ox::math::MatT<4, double>* out) const = 0;
    virtual bool softMaxMat3(ox::math::MatT<3, double>* out) const = 0;
    virtual bool softMaxRgba(ox::math::RgbaT<double>* out) const = 0;
    virtual bool softMaxQuat(ox::math::QuatT<double>* out) const = 0;
    virtual bool softMaxPos3(ox::math::PosT<3, double>* out) const = 0;
    virtual bool softMaxPos2(ox::math::PosT<2, double>* out) const = 0;
    virtual bool softMaxVec4(ox::math::VecT<4, double>* out) const = 0;
    virtual bool softMaxVec3(ox::math::VecT<3, double>* out) const = 0;
    virtual bool softMaxVec2(ox::math::VecT<2, double>* out) const = 0;
    virtual bool softMaxReal(double* out) const = 0;
    virtual bool softMaxUInt(u64* out) const = 0;
    virtual bool softMaxInt(i64* out) const = 0;
    virtual bool softMaxBool(bool* out) const = 0;

    // Typed writes: the value is converted into the cell, whose type never
    // changes; false, with the cell unchanged, when the types do not fit. The
    // Buffer and Node writes always return false.
    // Default cell writes
    virtual bool setDefaultBuffer(const ox::BufRef& value) = 0;
    virtual bool setDefaultNode(INode* value) = 0;
    virtual bool setDefaultString(const ox::String& value) = 0;
    virtual bool setDefaultMat4(const ox::math::MatT<4, double>& value) = 0;
    virtual bool setDefaultMat3(const ox::math::MatT<3, double>& value) = 0;
    virtual bool setDefaultRgba(const ox::math::RgbaT<double>& value) = 0;
    virtual bool setDefaultQuat(const ox::math::QuatT<double>& value) = 0;
    virtual bool setDefaultPos3(const ox::math::PosT<3, double>& value) = 0;
    virtual bool setDefaultPos2(const ox::math::PosT<2, double>& value) = 0;
    virtual bool setDefaultVec4(const ox::math::VecT<4, double>& value) = 0;
    virtual bool setDefaultVec3(const ox::math::VecT<3, double>& value) = 0;
    virtual bool setDefaultVec2(const ox::math::VecT<2, double>& value) = 0;
    virtual bool setDefaultReal(double value) = 0;
    virtual bool setDefaultUInt(u64 value) = 0;
    virtual bool setDefaultInt(i64 value) = 0;
    virtual bool setDefaultBool(bool value) = 0;
    // Min cell writes
    virtual bool setMinBuffer(const ox::BufRef& value) = 0;
    virtual bool setMinNode(INode* value) = 0;
    virtual bool setMinString(const ox::String& value) = 0;
    virtual bool setMinMat4(const ox::math::MatT<4, double>& value) = 0;
    virtual bool setMinMat3(const ox::math::MatT<3, double>& value) = 0;
    virtual bool setMinRgba(const ox::math::RgbaT<double>& value) = 0;
    virtual bool setMinQuat(const ox::math::QuatT<double>& value) = 0;
    virtual bool setMinPos3(const ox::math::PosT<3, double>& value) = 0;
    virtual bool setMinPos2(const ox::math::PosT<2, double>& value) = 0;
    virtual bool setMinVec4(const ox::math::VecT<4, double>& value) = 0;
    virtual bool setMinVec3(const ox::math::VecT<3, double>& value) = 0;
    virtual bool setMinVec2(const ox::math::VecT<2, double>& value) = 0;
    virtual bool setMinReal(double value) = 0;
    virtual bool setMinUInt(u64 value) = 0;
    virtual bool setMinInt(i64 value) = 0;
    virtual bool setMinBool(bool value) = 0;
    // Max cell writes
    virtual bool setMaxBuffer(const ox::BufRef& value) = 0;
    virtual bool setMaxNode(INode* value) = 0;
    virtual bool setMaxString(const ox::String& value) = 0;
    virtual bool setMaxMat4(const ox::math::MatT<4, double>& value) = 0;
    virtual bool setMaxMat3(const ox::math::MatT<3, double>& value) = 0;
    virtual bool setMaxRgba(const ox::math::RgbaT<double>& value) = 0;
    virtual bool setMaxQuat(const ox::math::QuatT<double>& value) = 0;
    virtual bool setMaxPos3(const ox::math::PosT<3, double>& value) = 0;
    virtual bool setMaxPos2(const ox::math::PosT<2, double>& value) = 0;
    virtual bool setMaxVec4(const ox::math::VecT<4, double>& value) = 0;
    virtual bool setMaxVec3(const ox::math::VecT<3, double>& value) = 0;
    virtual bool setMaxVec2(const ox::math::VecT<2, double>& value) = 0;
    virtual bool setMaxReal(double value) = 0;
    virtual bool setMaxUInt(u64 value) = 0;
    virtual bool setMaxInt(i64 value) = 0;
    virtual bool setMaxBool(bool value) = 0;
    // SoftMin cell writes
    virtual bool setSoftMinBuffer(const ox::BufRef& value) = 0;
    virtual bool setSoftMinNode(INode* value) = 0;
    virtual bool setSoftMinString(const ox::String& value) = 0;
    virtual bool setSoftMinMat4(const ox::math::MatT<4, double>& value) = 0;
    virtual bool setSoftMinMat3(const ox::math::MatT<3, double>& value) = 0;
    virtual bool setSoftMinRgba(const ox::math::RgbaT<double>& value) = 0;
    virtual bool setSoftMinQuat(const ox::math::QuatT<double>& value) = 0;
    virtual bool setSoftMinPos3(const ox::math::PosT<3, double>& value) = 0;
    virtual bool setSoftMinPos2(const ox::math::PosT<2, double>& value) = 0;
    virtual bool setSoftMinVec4(const ox::math::VecT<4, double>& value) = 0;
    virtual bool setSoftMinVec3(const ox::math::VecT<3, double>& value) = 0;
    virtual bool setSoftMinVec2(const ox::math::VecT<2, double>& value) = 0;
    virtual bool setSoftMinReal(double value) = 0;
    virtual bool setSoftMinUInt(u64 value) = 0;
    virtual bool setSoftMinInt(i64 value) = 0;
    virtual bool setSoftMinBool(bool value) = 0;
    // SoftMax cell writes
    virtual bool setSoftMaxBuffer(const ox::BufRef& value) = 0;
    virtual bool setSoftMaxNode(INode* value) = 0;
    virtual bool setSoftMaxString(const ox::String& value) = 0;
    virtual bool setSoftMaxMat4(const ox::math::MatT<4, double>& value) = 0;
    virtual bool setSoftMaxMat3(const ox::math::MatT<3, double>& value) = 0;
    virtual bool setSoftMaxRgba(const ox::math::RgbaT<double>& value) = 0;
    virtual bool setSoftMaxQuat(const ox::math::QuatT<double>& value) = 0;
    virtual bool setSoftMaxPos3(const ox::math::PosT<3, double>& value) = 0;
    virtual bool setSoftMaxPos2(const ox::math::PosT<2, double>& value) = 0;
    virtual bool setSoftMaxVec4(const ox::math::VecT<4, double>& value) = 0;
    virtual bool setSoftMaxVec3(const ox::math::VecT<3, double>& value) = 0;
    virtual bool setSoftMaxVec2(const ox::math::VecT<2, double>& value) = 0;
    virtual bool setSoftMaxReal(double value) = 0;
    virtual bool setSoftMaxUInt(u64 value) = 0;
    virtual bool setSoftMaxInt(i64 value) = 0;
    virtual bool setSoftMaxBool(bool value) = 0;

protected:
    ~IAttrInfo() override = default;
};

} // namespace ox::tovra_sdk::interfaces
