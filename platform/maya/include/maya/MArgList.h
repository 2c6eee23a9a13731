#pragma once
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypes.h>

#include <vector>

// The words of a command invocation after the command name.
class TOVRA_HOST_API MArgList {
public:
    MArgList() = default;

    unsigned int length(MStatus* status = nullptr) const;
    MString asString(unsigned int index, MStatus* status = nullptr) const;
    int asInt(unsigned int index, MStatus* status = nullptr) const;
    double asDouble(unsigned int index, MStatus* status = nullptr) const;
    bool asBool(unsigned int index, MStatus* status = nullptr) const;
    // Index of the flag (short "-x" or long "-xyz"), or kInvalidArgIndex.
    unsigned int flagIndex(const char* shortFlag, const char* longFlag = nullptr) const;
    MStatus addArg(const MString& arg);
    MStatus addArg(int arg);
    MStatus addArg(double arg);
    MStatus addArg(bool arg);

    static const unsigned int kInvalidArgIndex;

private:
    std::vector<MString> m_args;
};
