// The default and limit cells of an input's metadata: 80 getters and 80
// setters, each a thin forward to the metadata cell of the same name.
//
// A getter answers from the input's own metadata or, for an element of an
// array, from the array's (elements are declared once, by their array). A
// setter never looks at the array: it gives the input metadata of its own,
// which from then on hides the array's.

#include "attributes/attr_info.h"
#include "attributes/input.h"

namespace ox::tovra_sdk::impl {

namespace {

// What a getter leaves when there is no cell to read.
void setFallback(BufRef* out) { *out = BufRef(); }
// Through resetToDefault this null reaches setNode, so a node input without metadata is reset to
// no reference at all.
void setFallback(interfaces::INode** out) { *out = nullptr; }
// Assignment replaces whatever text the caller's String held, so a variable used for several
// queries cannot keep an earlier answer.
void setFallback(String* out) { *out = String(); }
// Identity maps each point to itself. A matrix of zeros would collapse all geometry into the
// origin when a reset input is used as a transform.
void setFallback(math::MatT<4, double>* out) { *out = math::MatT<4, double>::identity(); }
void setFallback(math::MatT<3, double>* out) { *out = math::MatT<3, double>::identity(); }
// Opaque black: the colour channels are 0 but the fourth value, alpha, is 1.
void setFallback(math::RgbaT<double>* out) { *out = math::RgbaT<double>(0, 0, 0, 1); }
// The identity quaternion means no rotation; four zeros would not describe a rotation.
void setFallback(math::QuatT<double>* out) { *out = math::QuatT<double>::identity(); }
void setFallback(math::PosT<3, double>* out) { *out = math::PosT<3, double>(); }
void setFallback(math::PosT<2, double>* out) { *out = math::PosT<2, double>(); }
// VecT and PosT are distinct types even at equal size, so both families need their own overloads
// for readCell to find.
void setFallback(math::VecT<4, double>* out) { *out = math::VecT<4, double>(); }
void setFallback(math::VecT<3, double>* out) { *out = math::VecT<3, double>(); }
void setFallback(math::VecT<2, double>* out) { *out = math::VecT<2, double>(); }
void setFallback(double* out) { *out = 0.0; }
// Signed and unsigned integers need separate overloads, because a pointer to one does not convert
// to a pointer to the other.
void setFallback(u64* out) { *out = 0; }
void setFallback(i64* out) { *out = 0; }
void setFallback(bool* out) { *out = false; }

} // namespace

// Common path of the 80 getters. T selects the setFallback overload and Getter is a pointer to the
// IAttrInfo method to call. For a Real input without metadata, minReal leaves 0.0 and returns
// false, so the return value is what tells "the minimum is 0" from "there is no minimum". A null
// out is not accepted, since the fallback is written unconditionally.
template <class T, class Getter>
bool Input::readCell(T* out, Getter getter)
{
    // Comes before the metadata lookup so that the early false below also leaves a defined value;
    // resetToDefault passes uninitialised variables and relies on this.
    setFallback(out);
    // Null means that neither the input nor, for an element, its array has metadata to read.
    // Otherwise the cell's getter receives the same pointer, and its result is passed on
    // unchanged.
    if (AttrInfo* info = readableInfo())
        return (info->*getter)(out);
    // False comes from here when there is no metadata, or from the cell's own getter above;
    // callers cannot tell the two apart.
    return false;
}

// The default getters feed resetToDefault and resetMembersToDefaults, which use the value left in
// out and ignore the result. As with the other getters, the input's current type is not checked
// here, so choosing the method that fits the type is up to the caller.
bool Input::defaultBuffer(ox::BufRef* out)
{
    return readCell(out, &interfaces::IAttrInfo::defaultBuffer);
}

// No reference is added on this path, so a caller that wants to keep the node has to see to that
// itself.
bool Input::defaultNode(interfaces::INode** out)
{
    return readCell(out, &interfaces::IAttrInfo::defaultNode);
}

bool Input::defaultString(ox::String* out)
{
    return readCell(out, &interfaces::IAttrInfo::defaultString);
}

bool Input::defaultMat4(ox::math::MatT<4, double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::defaultMat4);
}

bool Input::defaultMat3(ox::math::MatT<3, double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::defaultMat3);
}

bool Input::defaultRgba(ox::math::RgbaT<double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::defaultRgba);
}

bool Input::defaultQuat(ox::math::QuatT<double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::defaultQuat);
}

bool Input::defaultPos3(ox::math::PosT<3, double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::defaultPos3);
}

bool Input::defaultPos2(ox::math::PosT<2, double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::defaultPos2);
}

bool Input::defaultVec4(ox::math::VecT<4, double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::defaultVec4);
}

bool Input::defaultVec3(ox::math::VecT<3, double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::defaultVec3);
}

bool Input::defaultVec2(ox::math::VecT<2, double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::defaultVec2);
}

// The result goes through out as a double without clamping: nothing here compares the default with
// the minimum or maximum.
bool Input::defaultReal(double* out)
{
    return readCell(out, &interfaces::IAttrInfo::defaultReal);
}

bool Input::defaultUInt(u64* out)
{
    return readCell(out, &interfaces::IAttrInfo::defaultUInt);
}

// Integers travel as i64 from cell to caller, not through double, so a value such as
// 9007199254740993 is not rounded on the way.
bool Input::defaultInt(i64* out)
{
    return readCell(out, &interfaces::IAttrInfo::defaultInt);
}

bool Input::defaultBool(bool* out)
{
    return readCell(out, &interfaces::IAttrInfo::defaultBool);
}

// From here on the getters read limits, and the fallback changes its role: as a default it is a
// usable value, but as a limit it is just a placeholder. Test the result before comparing anything
// with out.
bool Input::minBuffer(ox::BufRef* out)
{
    return readCell(out, &interfaces::IAttrInfo::minBuffer);
}

bool Input::minNode(interfaces::INode** out)
{
    return readCell(out, &interfaces::IAttrInfo::minNode);
}

bool Input::minString(ox::String* out)
{
    return readCell(out, &interfaces::IAttrInfo::minString);
}

// The matrix fallback is identity here too, although an identity matrix bounds nothing; it comes
// from the overload shared with defaultMat4.
bool Input::minMat4(ox::math::MatT<4, double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::minMat4);
}

bool Input::minMat3(ox::math::MatT<3, double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::minMat3);
}

bool Input::minRgba(ox::math::RgbaT<double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::minRgba);
}

bool Input::minQuat(ox::math::QuatT<double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::minQuat);
}

bool Input::minPos3(ox::math::PosT<3, double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::minPos3);
}

bool Input::minPos2(ox::math::PosT<2, double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::minPos2);
}

bool Input::minVec4(ox::math::VecT<4, double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::minVec4);
}

bool Input::minVec3(ox::math::VecT<3, double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::minVec3);
}

bool Input::minVec2(ox::math::VecT<2, double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::minVec2);
}

// Without metadata out is 0.0, which is not an open lower end: clamping -2.5 against it unchecked
// would give 0.0.
bool Input::minReal(double* out)
{
    return readCell(out, &interfaces::IAttrInfo::minReal);
}

// Zero is also the smallest u64, so here the fallback happens to act like no limit; the signed and
// real versions do not share this.
bool Input::minUInt(u64* out)
{
    return readCell(out, &interfaces::IAttrInfo::minUInt);
}

bool Input::minInt(i64* out)
{
    return readCell(out, &interfaces::IAttrInfo::minInt);
}

bool Input::minBool(bool* out)
{
    return readCell(out, &interfaces::IAttrInfo::minBool);
}

// The minimum and maximum getters of one type have the same signature, so the compiler does not
// notice if a method is pointed at the wrong cell. The method's name and the IAttrInfo member must
// be kept in step by hand.
bool Input::maxBuffer(ox::BufRef* out)
{
    return readCell(out, &interfaces::IAttrInfo::maxBuffer);
}

bool Input::maxNode(interfaces::INode** out)
{
    return readCell(out, &interfaces::IAttrInfo::maxNode);
}

bool Input::maxString(ox::String* out)
{
    return readCell(out, &interfaces::IAttrInfo::maxString);
}

bool Input::maxMat4(ox::math::MatT<4, double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::maxMat4);
}

bool Input::maxMat3(ox::math::MatT<3, double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::maxMat3);
}

// Without metadata this leaves (0, 0, 0, 1); used unchecked as an upper bound, it would turn each
// colour into black.
bool Input::maxRgba(ox::math::RgbaT<double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::maxRgba);
}

bool Input::maxQuat(ox::math::QuatT<double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::maxQuat);
}

bool Input::maxPos3(ox::math::PosT<3, double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::maxPos3);
}

bool Input::maxPos2(ox::math::PosT<2, double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::maxPos2);
}

bool Input::maxVec4(ox::math::VecT<4, double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::maxVec4);
}

bool Input::maxVec3(ox::math::VecT<3, double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::maxVec3);
}

bool Input::maxVec2(ox::math::VecT<2, double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::maxVec2);
}

// The fallback is the same 0.0 as for minReal, not infinity: taking the smaller of 7.5 and an
// unchecked out would give 0.0.
bool Input::maxReal(double* out)
{
    return readCell(out, &interfaces::IAttrInfo::maxReal);
}

// Here the zero matters most: as an upper bound for an unsigned value it would leave 0 as the sole
// permitted number.
bool Input::maxUInt(u64* out)
{
    return readCell(out, &interfaces::IAttrInfo::maxUInt);
}

bool Input::maxInt(i64* out)
{
    return readCell(out, &interfaces::IAttrInfo::maxInt);
}

bool Input::maxBool(bool* out)
{
    return readCell(out, &interfaces::IAttrInfo::maxBool);
}

// Soft limits have cells of their own. A missing soft minimum is not replaced by the hard one
// here, so a caller that wants that fallback has to ask minBuffer and its siblings itself.
bool Input::softMinBuffer(ox::BufRef* out)
{
    return readCell(out, &interfaces::IAttrInfo::softMinBuffer);
}

bool Input::softMinNode(interfaces::INode** out)
{
    return readCell(out, &interfaces::IAttrInfo::softMinNode);
}

bool Input::softMinString(ox::String* out)
{
    return readCell(out, &interfaces::IAttrInfo::softMinString);
}

bool Input::softMinMat4(ox::math::MatT<4, double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::softMinMat4);
}

bool Input::softMinMat3(ox::math::MatT<3, double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::softMinMat3);
}

bool Input::softMinRgba(ox::math::RgbaT<double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::softMinRgba);
}

bool Input::softMinQuat(ox::math::QuatT<double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::softMinQuat);
}

bool Input::softMinPos3(ox::math::PosT<3, double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::softMinPos3);
}

bool Input::softMinPos2(ox::math::PosT<2, double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::softMinPos2);
}

bool Input::softMinVec4(ox::math::VecT<4, double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::softMinVec4);
}

bool Input::softMinVec3(ox::math::VecT<3, double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::softMinVec3);
}

bool Input::softMinVec2(ox::math::VecT<2, double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::softMinVec2);
}

// Reports the soft minimum as it is stored; whether it lies inside the hard range is not examined
// on this path.
bool Input::softMinReal(double* out)
{
    return readCell(out, &interfaces::IAttrInfo::softMinReal);
}

bool Input::softMinUInt(u64* out)
{
    return readCell(out, &interfaces::IAttrInfo::softMinUInt);
}

bool Input::softMinInt(i64* out)
{
    return readCell(out, &interfaces::IAttrInfo::softMinInt);
}

bool Input::softMinBool(bool* out)
{
    return readCell(out, &interfaces::IAttrInfo::softMinBool);
}

// This is the last of five getter groups with 16 types each. A new attribute type needs one method
// in each of the five, five setters to match, and a setFallback overload, without which readCell
// does not compile for it.
bool Input::softMaxBuffer(ox::BufRef* out)
{
    return readCell(out, &interfaces::IAttrInfo::softMaxBuffer);
}

bool Input::softMaxNode(interfaces::INode** out)
{
    return readCell(out, &interfaces::IAttrInfo::softMaxNode);
}

bool Input::softMaxString(ox::String* out)
{
    return readCell(out, &interfaces::IAttrInfo::softMaxString);
}

bool Input::softMaxMat4(ox::math::MatT<4, double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::softMaxMat4);
}

bool Input::softMaxMat3(ox::math::MatT<3, double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::softMaxMat3);
}

bool Input::softMaxRgba(ox::math::RgbaT<double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::softMaxRgba);
}

bool Input::softMaxQuat(ox::math::QuatT<double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::softMaxQuat);
}

bool Input::softMaxPos3(ox::math::PosT<3, double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::softMaxPos3);
}

bool Input::softMaxPos2(ox::math::PosT<2, double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::softMaxPos2);
}

bool Input::softMaxVec4(ox::math::VecT<4, double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::softMaxVec4);
}

bool Input::softMaxVec3(ox::math::VecT<3, double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::softMaxVec3);
}

bool Input::softMaxVec2(ox::math::VecT<2, double>* out)
{
    return readCell(out, &interfaces::IAttrInfo::softMaxVec2);
}

// As with maxReal, 0.0 together with false means that no soft maximum was read, not that the soft
// range ends at zero.
bool Input::softMaxReal(double* out)
{
    return readCell(out, &interfaces::IAttrInfo::softMaxReal);
}

bool Input::softMaxUInt(u64* out)
{
    return readCell(out, &interfaces::IAttrInfo::softMaxUInt);
}

bool Input::softMaxInt(i64* out)
{
    return readCell(out, &interfaces::IAttrInfo::softMaxInt);
}

bool Input::softMaxBool(bool* out)
{
    return readCell(out, &interfaces::IAttrInfo::softMaxBool);
}

// The setters write metadata and leave the input's present value alone; a new default shows up
// when resetToDefault next runs. They therefore have to come before the reset that is meant to use
// them.
bool Input::setDefaultBuffer(const ox::BufRef& value)
{
    // The result of ensureInfo is used without a test, so it must return an object and not null.
    // Its argument is the type that belongs to the method's suffix; being a run-time value, a
    // mismatch would compile.
    return ensureInfo(AttrType::Buffer)->setDefaultBuffer(value);
}

// Forwards the bare pointer and adds no reference here; what holds the node afterwards is the
// metadata cell's affair.
bool Input::setDefaultNode(interfaces::INode* value)
{
    return ensureInfo(AttrType::Node)->setDefaultNode(value);
}

bool Input::setDefaultString(const ox::String& value)
{
    return ensureInfo(AttrType::String)->setDefaultString(value);
}

// Matrices, vectors, text and buffers come in by const reference, which saves a copy on the way;
// numbers, flags and node pointers come by value.
bool Input::setDefaultMat4(const ox::math::MatT<4, double>& value)
{
    return ensureInfo(AttrType::Mat4)->setDefaultMat4(value);
}

bool Input::setDefaultMat3(const ox::math::MatT<3, double>& value)
{
    return ensureInfo(AttrType::Mat3)->setDefaultMat3(value);
}

bool Input::setDefaultRgba(const ox::math::RgbaT<double>& value)
{
    return ensureInfo(AttrType::Rgba)->setDefaultRgba(value);
}

bool Input::setDefaultQuat(const ox::math::QuatT<double>& value)
{
    return ensureInfo(AttrType::Quat)->setDefaultQuat(value);
}

bool Input::setDefaultPos3(const ox::math::PosT<3, double>& value)
{
    return ensureInfo(AttrType::Pos3)->setDefaultPos3(value);
}

bool Input::setDefaultPos2(const ox::math::PosT<2, double>& value)
{
    return ensureInfo(AttrType::Pos2)->setDefaultPos2(value);
}

bool Input::setDefaultVec4(const ox::math::VecT<4, double>& value)
{
    return ensureInfo(AttrType::Vec4)->setDefaultVec4(value);
}

bool Input::setDefaultVec3(const ox::math::VecT<3, double>& value)
{
    return ensureInfo(AttrType::Vec3)->setDefaultVec3(value);
}

bool Input::setDefaultVec2(const ox::math::VecT<2, double>& value)
{
    return ensureInfo(AttrType::Vec2)->setDefaultVec2(value);
}

// An integer argument converts to double at the call, so setDefaultReal(3) forwards 3.0.
bool Input::setDefaultReal(double value)
{
    return ensureInfo(AttrType::Real)->setDefaultReal(value);
}

// A negative argument converts without an error: setDefaultUInt(-1) forwards 18446744073709551615.
// Signed defaults belong in setDefaultInt.
bool Input::setDefaultUInt(u64 value)
{
    return ensureInfo(AttrType::UInt)->setDefaultUInt(value);
}

// The value becomes what defaultInt reads back, and so what resetToDefault writes into an Int
// input.
bool Input::setDefaultInt(i64 value)
{
    return ensureInfo(AttrType::Int)->setDefaultInt(value);
}

bool Input::setDefaultBool(bool value)
{
    return ensureInfo(AttrType::Bool)->setDefaultBool(value);
}

// Setting one limit on an array element affects its other cells too. If array "w" declares 0 to 1
// and setMinReal(0.5) is called on "w[2]", that element now has metadata of its own, and its
// maximum is no longer taken from the array. To change the range for the whole array, call the
// setter on the array.
bool Input::setMinBuffer(const ox::BufRef& value)
{
    return ensureInfo(AttrType::Buffer)->setMinBuffer(value);
}

bool Input::setMinNode(interfaces::INode* value)
{
    return ensureInfo(AttrType::Node)->setMinNode(value);
}

bool Input::setMinString(const ox::String& value)
{
    return ensureInfo(AttrType::String)->setMinString(value);
}

bool Input::setMinMat4(const ox::math::MatT<4, double>& value)
{
    return ensureInfo(AttrType::Mat4)->setMinMat4(value);
}

bool Input::setMinMat3(const ox::math::MatT<3, double>& value)
{
    return ensureInfo(AttrType::Mat3)->setMinMat3(value);
}

bool Input::setMinRgba(const ox::math::RgbaT<double>& value)
{
    return ensureInfo(AttrType::Rgba)->setMinRgba(value);
}

bool Input::setMinQuat(const ox::math::QuatT<double>& value)
{
    return ensureInfo(AttrType::Quat)->setMinQuat(value);
}

bool Input::setMinPos3(const ox::math::PosT<3, double>& value)
{
    return ensureInfo(AttrType::Pos3)->setMinPos3(value);
}

bool Input::setMinPos2(const ox::math::PosT<2, double>& value)
{
    return ensureInfo(AttrType::Pos2)->setMinPos2(value);
}

bool Input::setMinVec4(const ox::math::VecT<4, double>& value)
{
    return ensureInfo(AttrType::Vec4)->setMinVec4(value);
}

bool Input::setMinVec3(const ox::math::VecT<3, double>& value)
{
    return ensureInfo(AttrType::Vec3)->setMinVec3(value);
}

bool Input::setMinVec2(const ox::math::VecT<2, double>& value)
{
    return ensureInfo(AttrType::Vec2)->setMinVec2(value);
}

// The current value is not clamped to the new minimum: an input holding 0.2 still holds 0.2 after
// setMinReal(0.5).
bool Input::setMinReal(double value)
{
    return ensureInfo(AttrType::Real)->setMinReal(value);
}

bool Input::setMinUInt(u64 value)
{
    return ensureInfo(AttrType::UInt)->setMinUInt(value);
}

bool Input::setMinInt(i64 value)
{
    return ensureInfo(AttrType::Int)->setMinInt(value);
}

bool Input::setMinBool(bool value)
{
    return ensureInfo(AttrType::Bool)->setMinBool(value);
}

// Minimum and maximum are set independently. No order is checked here, so the two may be set in
// either sequence, and for a moment the minimum may exceed the maximum.
bool Input::setMaxBuffer(const ox::BufRef& value)
{
    return ensureInfo(AttrType::Buffer)->setMaxBuffer(value);
}

bool Input::setMaxNode(interfaces::INode* value)
{
    return ensureInfo(AttrType::Node)->setMaxNode(value);
}

bool Input::setMaxString(const ox::String& value)
{
    return ensureInfo(AttrType::String)->setMaxString(value);
}

bool Input::setMaxMat4(const ox::math::MatT<4, double>& value)
{
    return ensureInfo(AttrType::Mat4)->setMaxMat4(value);
}

bool Input::setMaxMat3(const ox::math::MatT<3, double>& value)
{
    return ensureInfo(AttrType::Mat3)->setMaxMat3(value);
}

bool Input::setMaxRgba(const ox::math::RgbaT<double>& value)
{
    return ensureInfo(AttrType::Rgba)->setMaxRgba(value);
}

bool Input::setMaxQuat(const ox::math::QuatT<double>& value)
{
    return ensureInfo(AttrType::Quat)->setMaxQuat(value);
}

bool Input::setMaxPos3(const ox::math::PosT<3, double>& value)
{
    return ensureInfo(AttrType::Pos3)->setMaxPos3(value);
}

bool Input::setMaxPos2(const ox::math::PosT<2, double>& value)
{
    return ensureInfo(AttrType::Pos2)->setMaxPos2(value);
}

bool Input::setMaxVec4(const ox::math::VecT<4, double>& value)
{
    return ensureInfo(AttrType::Vec4)->setMaxVec4(value);
}

bool Input::setMaxVec3(const ox::math::VecT<3, double>& value)
{
    return ensureInfo(AttrType::Vec3)->setMaxVec3(value);
}

bool Input::setMaxVec2(const ox::math::VecT<2, double>& value)
{
    return ensureInfo(AttrType::Vec2)->setMaxVec2(value);
}

// To lift a limit it is not enough to pass 0: that stores a real maximum of 0.0, although maxReal
// leaves the same number when there is no metadata.
bool Input::setMaxReal(double value)
{
    return ensureInfo(AttrType::Real)->setMaxReal(value);
}

// Forwards the full u64 range, so 18446744073709551615 can be given as a maximum that excludes
// nothing.
bool Input::setMaxUInt(u64 value)
{
    return ensureInfo(AttrType::UInt)->setMaxUInt(value);
}

bool Input::setMaxInt(i64 value)
{
    return ensureInfo(AttrType::Int)->setMaxInt(value);
}

bool Input::setMaxBool(bool value)
{
    return ensureInfo(AttrType::Bool)->setMaxBool(value);
}

// Writes the soft cell and leaves the hard minimum as it was; a caller that wants both has to make
// both calls.
bool Input::setSoftMinBuffer(const ox::BufRef& value)
{
    return ensureInfo(AttrType::Buffer)->setSoftMinBuffer(value);
}

bool Input::setSoftMinNode(interfaces::INode* value)
{
    return ensureInfo(AttrType::Node)->setSoftMinNode(value);
}

bool Input::setSoftMinString(const ox::String& value)
{
    return ensureInfo(AttrType::String)->setSoftMinString(value);
}

bool Input::setSoftMinMat4(const ox::math::MatT<4, double>& value)
{
    return ensureInfo(AttrType::Mat4)->setSoftMinMat4(value);
}

bool Input::setSoftMinMat3(const ox::math::MatT<3, double>& value)
{
    return ensureInfo(AttrType::Mat3)->setSoftMinMat3(value);
}

bool Input::setSoftMinRgba(const ox::math::RgbaT<double>& value)
{
    return ensureInfo(AttrType::Rgba)->setSoftMinRgba(value);
}

bool Input::setSoftMinQuat(const ox::math::QuatT<double>& value)
{
    return ensureInfo(AttrType::Quat)->setSoftMinQuat(value);
}

bool Input::setSoftMinPos3(const ox::math::PosT<3, double>& value)
{
    return ensureInfo(AttrType::Pos3)->setSoftMinPos3(value);
}

bool Input::setSoftMinPos2(const ox::math::PosT<2, double>& value)
{
    return ensureInfo(AttrType::Pos2)->setSoftMinPos2(value);
}

bool Input::setSoftMinVec4(const ox::math::VecT<4, double>& value)
{
    return ensureInfo(AttrType::Vec4)->setSoftMinVec4(value);
}

bool Input::setSoftMinVec3(const ox::math::VecT<3, double>& value)
{
    return ensureInfo(AttrType::Vec3)->setSoftMinVec3(value);
}

bool Input::setSoftMinVec2(const ox::math::VecT<2, double>& value)
{
    return ensureInfo(AttrType::Vec2)->setSoftMinVec2(value);
}

// Like the hard limits, this gives an element metadata of its own, so a soft limit set on one
// element also cuts it off from the array's default and hard range.
bool Input::setSoftMinReal(double value)
{
    return ensureInfo(AttrType::Real)->setSoftMinReal(value);
}

bool Input::setSoftMinUInt(u64 value)
{
    return ensureInfo(AttrType::UInt)->setSoftMinUInt(value);
}

bool Input::setSoftMinInt(i64 value)
{
    return ensureInfo(AttrType::Int)->setSoftMinInt(value);
}

bool Input::setSoftMinBool(bool value)
{
    return ensureInfo(AttrType::Bool)->setSoftMinBool(value);
}

// The result is whatever the metadata cell's setter returns; this layer adds no failure of its own
// and logs nothing.
bool Input::setSoftMaxBuffer(const ox::BufRef& value)
{
    return ensureInfo(AttrType::Buffer)->setSoftMaxBuffer(value);
}

bool Input::setSoftMaxNode(interfaces::INode* value)
{
    return ensureInfo(AttrType::Node)->setSoftMaxNode(value);
}

bool Input::setSoftMaxString(const ox::String& value)
{
    return ensureInfo(AttrType::String)->setSoftMaxString(value);
}

bool Input::setSoftMaxMat4(const ox::math::MatT<4, double>& value)
{
    return ensureInfo(AttrType::Mat4)->setSoftMaxMat4(value);
}

bool Input::setSoftMaxMat3(const ox::math::MatT<3, double>& value)
{
    return ensureInfo(AttrType::Mat3)->setSoftMaxMat3(value);
}

bool Input::setSoftMaxRgba(const ox::math::RgbaT<double>& value)
{
    return ensureInfo(AttrType::Rgba)->setSoftMaxRgba(value);
}

bool Input::setSoftMaxQuat(const ox::math::QuatT<double>& value)
{
    return ensureInfo(AttrType::Quat)->setSoftMaxQuat(value);
}

bool Input::setSoftMaxPos3(const ox::math::PosT<3, double>& value)
{
    return ensureInfo(AttrType::Pos3)->setSoftMaxPos3(value);
}

bool Input::setSoftMaxPos2(const ox::math::PosT<2, double>& value)
{
    return ensureInfo(AttrType::Pos2)->setSoftMaxPos2(value);
}

bool Input::setSoftMaxVec4(const ox::math::VecT<4, double>& value)
{
    return ensureInfo(AttrType::Vec4)->setSoftMaxVec4(value);
}

bool Input::setSoftMaxVec3(const ox::math::VecT<3, double>& value)
{
    return ensureInfo(AttrType::Vec3)->setSoftMaxVec3(value);
}

bool Input::setSoftMaxVec2(const ox::math::VecT<2, double>& value)
{
    return ensureInfo(AttrType::Vec2)->setSoftMaxVec2(value);
}

// Nothing here requires the soft maximum to stay below the hard one: with a hard maximum of 1.0, a
// soft one of 2.0 is forwarded unchanged.
bool Input::setSoftMaxReal(double value)
{
    return ensureInfo(AttrType::Real)->setSoftMaxReal(value);
}

bool Input::setSoftMaxUInt(u64 value)
{
    return ensureInfo(AttrType::UInt)->setSoftMaxUInt(value);
}

bool Input::setSoftMaxInt(i64 value)
{
    return ensureInfo(AttrType::Int)->setSoftMaxInt(value);
}

// Numbers convert to bool at the call, so a nonzero argument arrives as true. The type passed to
// ensureInfo is still Bool, whatever the caller's expression was.
bool Input::setSoftMaxBool(bool value)
{
    return ensureInfo(AttrType::Bool)->setSoftMaxBool(value);
}

} // namespace ox::tovra_sdk::impl
