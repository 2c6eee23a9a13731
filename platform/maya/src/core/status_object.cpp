/*
 * Turns status codes into text and implements the shared ownership behind MObject. Each MObject
 * points at one Record or at null, and its copy, move and destroy paths keep the Record's count
 * through retain and release, which frees it with the last reference. Access::makeObject creates
 * Records and numbers them from the host state. MObjectHandle holds an MObject and answers from
 * the Record's flags and serial, while the status reporters write the same line to stderr and to
 * the host log.
 */
#include "core/detail.h"
#include "core/host_state.h"

#include <maya/MObject.h>
#include <maya/MObjectHandle.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

#include <algorithm>
#include <cstdio>

using tovra_host::LogLine;
using tovra_host::detail::Access;
using tovra_host::detail::Record;

// --- MStatus ------------------------------------------------------------------

MString MStatus::errorString() const
{
    // With no default label, a code outside these cases drops out of the switch to the fallback
    // text.
    switch (m_code) {
    case kSuccess: return "Success";
    case kFailure: return "Failure";
    case kInsufficientMemory: return "Insufficient memory";
    case kInvalidParameter: return "Invalid parameter";
    case kLicenseFailure: return "License failure";
    case kUnknownParameter: return "Unknown parameter";
    case kNotImplemented: return "Not implemented";
    case kNotFound: return "Not found";
    case kEndOfFile: return "End of file";
    }
    return "Unknown status";
}

void MStatus::perror(const MString& message) const { perror(message.asChar()); }

void MStatus::perror(const char* message) const
{
    std::string text = message ? message : "";
    text += ": ";
    text += errorString().asChar();
    std::fprintf(stderr, "%s\n", text.c_str());
    tovra_host::detail::addLog(LogLine::Kind::StatusReport, text);
}

void MStatus::pAPIerror(const char* fileName, int lineNumber) const
{
    std::string text = "API error detected in ";
    text += fileName ? fileName : "";
    text += " at line ";
    text += std::to_string(lineNumber);
    text += ": ";
    text += errorString().asChar();
    std::fprintf(stderr, "%s\n", text.c_str());
    tovra_host::detail::addLog(LogLine::Kind::StatusReport, text);
}

// --- MObject -------------------------------------------------------------------

namespace {

// Relaxed order is enough to raise the count, because the caller already holds a reference or has
// just made the record.
void retain(Record* r)
{
    if (r)
        r->refs.fetch_add(1, std::memory_order_relaxed);
}

void release(Record* r)
{
    // fetch_sub returns the count before the subtraction, so 1 marks the last owner. The acq_rel
    // order makes the other owners' writes visible before the delete.
    if (r && r->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete r;
}

} // namespace

const MObject MObject::kNullObj;

MObject::MObject() : m_record(nullptr) {}
MObject::MObject(const MObject& other) : m_record(other.m_record) { retain(m_record); }
// The reference travels with the pointer and the count stays put; unless the source is nulled,
// both destructors would release it.
MObject::MObject(MObject&& other) noexcept : m_record(other.m_record) { other.m_record = nullptr; }
MObject::~MObject() { release(m_record); }

MObject& MObject::operator=(const MObject& other)
{
    // Retaining first protects self-assignment by a sole owner: the count goes 1, 2, 1 instead of
    // reaching 0 and deleting the record.
    retain(other.m_record);
    release(m_record);
    m_record = other.m_record;
    return *this;
}

MObject& MObject::operator=(MObject&& other) noexcept
{
    if (this != &other) {
        release(m_record);
        m_record = other.m_record;
        other.m_record = nullptr;
    }
    return *this;
}

MFn::Type MObject::apiType() const { return m_record ? m_record->type : MFn::kInvalid; }

bool MObject::hasFn(MFn::Type type) const
{
    if (!m_record)
        return false;
    // Any non-null object answers to kBase, and to its own type even when fns leaves it out.
    if (type == MFn::kBase || m_record->type == type)
        return true;
    return std::find(m_record->fns.begin(), m_record->fns.end(), type) != m_record->fns.end();
}

const char* MObject::apiTypeStr() const
{
    if (!m_record)
        return "kInvalid";
    return m_record->typeName.c_str();
}

MObject Access::makeObject(MFn::Type type, std::vector<MFn::Type> fns, const std::string& typeName)
{
    auto* r = new Record;
    r->type = type;
    r->fns = std::move(fns);
    r->typeName = typeName;
    r->serial = tovra_host::detail::state().nextSerial.fetch_add(1);
    MObject object;
    // A new record starts at 0 references and m_record is set directly below, so this reference
    // has to be counted by hand.
    retain(r);
    object.m_record = r;
    return object;
}

// --- MObjectHandle ---------------------------------------------------------------

MObjectHandle::MObjectHandle(const MObject& object) : m_object(object) {}

MObjectHandle& MObjectHandle::operator=(const MObject& object)
{
    m_object = object;
    return *this;
}

bool MObjectHandle::isValid() const
{
    // The handle's own m_object keeps the record allocated, so its flags stay readable after alive
    // turns false.
    const Record* r = Access::record(m_object);
    return r && r->alive && r->valid;
}

bool MObjectHandle::isAlive() const
{
    const Record* r = Access::record(m_object);
    return r && r->alive;
}

unsigned int MObjectHandle::hashCode() const
{
    tovra_host::detail::HostState& s = tovra_host::detail::state();
    // A forced hash is the same for every handle, null ones included, so all of them collide.
    if (s.hashForced)
        return s.forcedHash;
    const Record* r = Access::record(m_object);
    return r ? r->serial : 0u;
}

MObject MObjectHandle::object() const { return m_object; }
