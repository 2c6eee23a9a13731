#pragma once
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypes.h>

#include <memory>

namespace tovra_host::detail {
struct SyntaxData;
struct Access;
} // namespace tovra_host::detail

// The flags and arguments a command accepts.
class TOVRA_HOST_API MSyntax {
public:
    enum MArgType {
        kInvalidArgType = 0,
        kNoArg = 1,
        kBoolean = 2,
        kLong = 3,
        kDouble = 4,
        kString = 5,
        kUnsigned = 6,
        kDistance = 7,
        kAngle = 8,
        kTime = 9,
        kSelectionItem = 10,
        kLastArgType = 11,
    };
    enum MObjectFormat {
        kNone = 0,
        kStringObjects = 1,
        kSelectionList = 2,
    };

    MSyntax();
    MSyntax(const MSyntax& other);
    MSyntax& operator=(const MSyntax& other);
    ~MSyntax();

    MStatus addFlag(const char* shortName, const char* longName, MArgType arg1 = kNoArg,
        MArgType arg2 = kNoArg, MArgType arg3 = kNoArg, MArgType arg4 = kNoArg, MArgType arg5 = kNoArg,
        MArgType arg6 = kNoArg);
    MStatus makeFlagMultiUse(const char* flagName);
    MStatus makeFlagQueryWithFullArgs(const char* flagName, bool argsOptional);
    MStatus addArg(MArgType arg);
    void setObjectType(MObjectFormat format, unsigned int minimumObjects = 0);
    void setObjectType(MObjectFormat format, unsigned int minimumObjects, unsigned int maximumObjects);
    void useSelectionAsDefault(bool useSelection);
    void enableQuery(bool supportsQuery = true);
    void enableEdit(bool supportsEdit = true);

private:
    friend struct tovra_host::detail::Access;
    std::unique_ptr<tovra_host::detail::SyntaxData> m_data;
};
