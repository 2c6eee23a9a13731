// Scene time, the current frame and the common render settings.
#include "detail.h"
#include "host_state.h"
#include "scene.h"

#include <maya/MAnimControl.h>
#include <maya/MCommonRenderSettingsData.h>
#include <maya/MGlobal.h>
#include <maya/MRenderUtil.h>
#include <maya/MTime.h>

using namespace tovra_host::detail;

// --- MTime ----------------------------------------------------------------------------------------

MTime::MTime(double value, Unit unit) : m_value(value), m_unit(unit) {}
double MTime::as(Unit) const { return m_value; }
MStatus MTime::setValue(double value)
{
    // Only the number is replaced; the unit stays as it was.
    m_value = value;
    return MS::kSuccess;
}
MStatus MTime::setUnit(Unit unit)
{
    // Only the unit is replaced and the number is not rescaled: a value of 24 is still 24
    // afterwards.
    m_unit = unit;
    return MS::kSuccess;
}
// Both number and unit must match, and the numbers are compared exactly, so results of
// floating-point arithmetic can differ in the last bit and compare unequal.
bool MTime::operator==(const MTime& other) const { return m_value == other.m_value && m_unit == other.m_unit; }
bool MTime::operator<(const MTime& other) const { return m_value < other.m_value; }
// The result carries the left operand's unit: 10 plus 5 gives 15 in the unit of the 10.
MTime MTime::operator+(const MTime& other) const { return MTime(m_value + other.m_value, m_unit); }
MTime MTime::operator-(const MTime& other) const { return MTime(m_value - other.m_value, m_unit); }
MTime::Unit MTime::uiUnit() { return kFilm; }
MStatus MTime::setUIUnit(Unit) { return MS::kNotImplemented; }

// --- MAnimControl ---------------------------------------------------------------------------------

MTime MAnimControl::currentTime() { return MTime(); }
MStatus MAnimControl::setCurrentTime(const MTime&) { return MS::kNotImplemented; }
MTime MAnimControl::minTime() { return MTime(); }
MTime MAnimControl::maxTime() { return MTime(); }
MStatus MAnimControl::setMinTime(const MTime&) { return MS::kNotImplemented; }
MStatus MAnimControl::setMaxTime(const MTime&) { return MS::kNotImplemented; }
MTime MAnimControl::animationStartTime() { return MTime(); }
MTime MAnimControl::animationEndTime() { return MTime(); }
MStatus MAnimControl::setAnimationStartTime(const MTime&) { return MS::kNotImplemented; }
MStatus MAnimControl::setAnimationEndTime(const MTime&) { return MS::kNotImplemented; }
// The step is given explicitly as 1.0 so that a loop that advances by it makes progress.
MTime MAnimControl::playbackBy() { return MTime(1.0); }

// The status of setCurrentTime is passed straight back, so the caller sees whatever that call
// reports.
MStatus MGlobal::viewFrame(const MTime& time) { return MAnimControl::setCurrentTime(time); }
// The bare number takes the default unit of MTime's constructor and then goes through the overload
// above, so both forms share one path.
MStatus MGlobal::viewFrame(double time) { return viewFrame(MTime(time)); }

// --- Common render settings -----------------------------------------------------------------------

bool MCommonRenderSettingsData::isAnimated() const { return animation; }
MString MCommonRenderSettingsData::getImageName(MpathType, const MTime&, const MString&, const MString&,
    const MString&, const MObject&, bool, MStatus* status) const
{
    if (status)
        *status = MS::kNotImplemented;
    return MString();
}

// Assigning a freshly built object replaces what the caller had stored in data, so settings from
// an earlier use do not carry over.
void MRenderUtil::getCommonRenderSettings(MCommonRenderSettingsData& data) { data = MCommonRenderSettingsData(); }
MString MRenderUtil::relativeFileName(const MString& absFileName, MStatus* status)
{
    // The status is optional, and the path comes back unchanged, still with its directories.
    if (status)
        *status = MS::kNotImplemented;
    return absFileName;
}
