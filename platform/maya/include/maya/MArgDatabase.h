/*
 * Declares the parsed form of a command's words: the constructor takes the syntax and the argument
 * list, and the const getters then answer by flag name or by position. Values come back through
 * reference parameters, which leaves the return value free for the status.
 */
#pragma once
#include <maya/MArgList.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>
#include <maya/MSyntax.h>
#include <maya/MTypes.h>

#include <memory>

namespace tovra_host::detail {
struct ArgData;
} // namespace tovra_host::detail

// An argument list parsed against a command's syntax.
class TOVRA_HOST_API MArgDatabase {
public:
    MArgDatabase(const MSyntax& syntax, const MArgList& args, MStatus* status = nullptr);
    MArgDatabase(const MArgDatabase& other);
    MArgDatabase& operator=(const MArgDatabase& other);
    // Defined out of line because ArgData is incomplete here, and unique_ptr can only delete a
    // complete type.
    ~MArgDatabase();

    bool isFlagSet(const char* flag, MStatus* status = nullptr) const;
    unsigned int numberOfFlagUses(const char* flag) const;
    unsigned int numberOfFlagsUsed() const;
    bool isQuery() const;
    bool isEdit() const;

    MStatus getFlagArgument(const char* flag, unsigned int index, bool& result) const;
    MStatus getFlagArgument(const char* flag, unsigned int index, int& result) const;
    MStatus getFlagArgument(const char* flag, unsigned int index, unsigned int& result) const;
    MStatus getFlagArgument(const char* flag, unsigned int index, double& result) const;
    MStatus getFlagArgument(const char* flag, unsigned int index, MString& result) const;
    MStatus getFlagArgumentList(const char* flag, unsigned int use, MArgList& result) const;

    // The type of the result variable picks the overload. Unlike the flag getters, these have none
    // for unsigned int, so such a variable does not compile here; read into an int.
    MStatus getCommandArgument(unsigned int index, bool& result) const;
    MStatus getCommandArgument(unsigned int index, int& result) const;
    MStatus getCommandArgument(unsigned int index, double& result) const;
    MStatus getCommandArgument(unsigned int index, MString& result) const;
    // The object words after the flags and command arguments.
    MStatus getObjects(MStringArray& result) const;

private:
    std::unique_ptr<tovra_host::detail::ArgData> m_data;
};
