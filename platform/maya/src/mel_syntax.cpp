// Command syntax and argument parsing (the MEL dispatcher's side).
#include "detail.h"
#include "host_state.h"

#include <maya/MArgDatabase.h>
#include <maya/MArgList.h>
#include <maya/MSyntax.h>

namespace {

template <typename T>
T none(MStatus* status, T value = T())
{
    if (status)
        *status = MS::kNotImplemented;
    return value;
}

MStatus notYet() { return MS::kNotImplemented; }

} // namespace

// --- Command syntax ------------------------------------------------------------------------------------

MSyntax::MSyntax() : m_data(std::make_unique<tovra_host::detail::SyntaxData>()) {}
MSyntax::MSyntax(const MSyntax& other) : m_data(std::make_unique<tovra_host::detail::SyntaxData>(*other.m_data)) {}
MSyntax& MSyntax::operator=(const MSyntax& other)
{
    *m_data = *other.m_data;
    return *this;
}
MSyntax::~MSyntax() = default;
MStatus MSyntax::addFlag(const char*, const char*, MArgType, MArgType, MArgType, MArgType, MArgType, MArgType)
{
    return notYet();
}
MStatus MSyntax::makeFlagMultiUse(const char*) { return notYet(); }
MStatus MSyntax::makeFlagQueryWithFullArgs(const char*, bool) { return notYet(); }
MStatus MSyntax::addArg(MArgType) { return notYet(); }
void MSyntax::setObjectType(MObjectFormat, unsigned int) {}
void MSyntax::setObjectType(MObjectFormat, unsigned int, unsigned int) {}
void MSyntax::useSelectionAsDefault(bool) {}
void MSyntax::enableQuery(bool) {}
void MSyntax::enableEdit(bool) {}

MArgDatabase::MArgDatabase(const MSyntax&, const MArgList&, MStatus* status)
    : m_data(std::make_unique<tovra_host::detail::ArgData>())
{
    if (status)
        *status = MS::kNotImplemented;
}
MArgDatabase::MArgDatabase(const MArgDatabase& other)
    : m_data(std::make_unique<tovra_host::detail::ArgData>(*other.m_data))
{
}
MArgDatabase& MArgDatabase::operator=(const MArgDatabase& other)
{
    *m_data = *other.m_data;
    return *this;
}
MArgDatabase::~MArgDatabase() = default;
bool MArgDatabase::isFlagSet(const char*, MStatus* status) const { return none<bool>(status, false); }
unsigned int MArgDatabase::numberOfFlagUses(const char*) const { return 0; }
unsigned int MArgDatabase::numberOfFlagsUsed() const { return 0; }
bool MArgDatabase::isQuery() const { return false; }
bool MArgDatabase::isEdit() const { return false; }
MStatus MArgDatabase::getFlagArgument(const char*, unsigned int, bool&) const { return notYet(); }
MStatus MArgDatabase::getFlagArgument(const char*, unsigned int, int&) const { return notYet(); }
MStatus MArgDatabase::getFlagArgument(const char*, unsigned int, unsigned int&) const { return notYet(); }
MStatus MArgDatabase::getFlagArgument(const char*, unsigned int, double&) const { return notYet(); }
MStatus MArgDatabase::getFlagArgument(const char*, unsigned int, MString&) const { return notYet(); }
MStatus MArgDatabase::getFlagArgumentList(const char*, unsigned int, MArgList&) const { return notYet(); }
MStatus MArgDatabase::getCommandArgument(unsigned int, bool&) const { return notYet(); }
MStatus MArgDatabase::getCommandArgument(unsigned int, int&) const { return notYet(); }
MStatus MArgDatabase::getCommandArgument(unsigned int, double&) const { return notYet(); }
MStatus MArgDatabase::getCommandArgument(unsigned int, MString&) const { return notYet(); }
