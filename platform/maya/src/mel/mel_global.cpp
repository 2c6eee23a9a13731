// MGlobal's MEL entry points: every overload runs the dispatcher and converts
// the value the last statement left into the caller's result type.
#include "core/host_state.h"
#include "mel/mel.h"

#include <maya/MGlobal.h>

#include <cmath>

namespace detail = tovra_host::detail;
using detail::MelValue;

namespace {

// The executeCommand overloads that take a result all come through here, so a command runs once
// whatever type the caller wants. The value and the status come back separately: each overload
// converts whatever the value holds, even when the status is a failure.
MStatus run(const MString& command, MelValue& value, bool displayEnabled, bool undoEnabled)
{
    return detail::runMel(command.asChar(), value, displayEnabled, undoEnabled);
}

// A scalar value read as a number; false when it is none.
bool asNumber(const MelValue& value, double& out)
{
    // A command that leaves no value counts as 0 and as converted, so asking a number of a command
    // that answers nothing is not an error.
    if (value.kind == MelValue::Kind::None) {
        out = 0.0;
        return true;
    }
    // An array is refused even when it holds one element; only a plain value with exactly one item
    // goes on to be parsed.
    if (value.isArray() || value.items.size() != 1)
        return false;
    return detail::parseDouble(value.items[0], out);
}

} // namespace

MStatus MGlobal::executeCommand(const MString& command, bool displayEnabled, bool undoEnabled)
{
    MelValue value;
    return run(command, value, displayEnabled, undoEnabled);
}

MStatus MGlobal::executeCommand(const MString& command, MString& result, bool displayEnabled, bool undoEnabled)
{
    MelValue value;
    const MStatus status = run(command, value, displayEnabled, undoEnabled);
    std::string text;
    // Items are joined by single spaces, so "a" and "b" give "a b"; a value without items gives an
    // empty string.
    for (std::size_t i = 0; i < value.items.size(); ++i)
        text += (i ? " " : "") + value.items[i];
    result = MString(text.c_str());
    return status;
}

MStatus MGlobal::executeCommand(const MString& command, int& result, bool displayEnabled, bool undoEnabled)
{
    MelValue value;
    MStatus status = run(command, value, displayEnabled, undoEnabled);
    double number = 0.0;
    // The range is tested on the double because casting one that int cannot hold is undefined in
    // C++: 3000000000 gives 0 and kInvalidParameter.
    if (!asNumber(value, number) || number < INT_MIN || number > INT_MAX) {
        result = 0;
        // A failed run keeps its own status; kInvalidParameter is reported only when the command
        // succeeded but its value does not convert.
        return status ? MStatus(MS::kInvalidParameter) : status;
    }
    // The fraction is dropped towards zero: 2.9 gives 2 and -2.9 gives -2.
    result = static_cast<int>(std::trunc(number));
    return status;
}

MStatus MGlobal::executeCommand(const MString& command, double& result, bool displayEnabled, bool undoEnabled)
{
    MelValue value;
    MStatus status = run(command, value, displayEnabled, undoEnabled);
    double number = 0.0;
    if (!asNumber(value, number)) {
        result = 0.0;
        return status ? MStatus(MS::kInvalidParameter) : status;
    }
    result = number;
    return status;
}

MStatus MGlobal::executeCommand(const MString& command, MStringArray& result, bool displayEnabled, bool undoEnabled)
{
    MelValue value;
    const MStatus status = run(command, value, displayEnabled, undoEnabled);
    // Append adds to what is there, so the caller's earlier elements have to go first.
    result.clear();
    for (const std::string& item : value.items)
        result.append(MString(item.c_str()));
    return status;
}

MStatus MGlobal::executeCommand(const MString& command, MIntArray& result, bool displayEnabled, bool undoEnabled)
{
    MelValue value;
    const MStatus status = run(command, value, displayEnabled, undoEnabled);
    result.clear();
    for (const std::string& item : value.items) {
        long long n = 0;
        if (!detail::parseInt(item, n)) {
            // The array is all or nothing: "1" followed by "x" gives an empty result, not a result
            // holding just 1.
            result.clear();
            return status ? MStatus(MS::kInvalidParameter) : status;
        }
        result.append(static_cast<int>(n));
    }
    return status;
}

MString MGlobal::executeCommandStringResult(const MString& command, bool displayEnabled, bool undoEnabled, MStatus* status)
{
    MString result;
    // The type of result picks the MString overload, so a list comes back joined by spaces. The
    // string is returned on failure too; only the optional status tells the two apart.
    const MStatus s = executeCommand(command, result, displayEnabled, undoEnabled);
    if (status)
        *status = s;
    return result;
}

MStatus MGlobal::sourceFile(const MString& fileName)
{
    detail::checkMainThread("MGlobal::sourceFile");
    return detail::sourceMelFile(fileName.asChar());
}

MStatus MGlobal::executeCommandOnIdle(const MString& command, bool)
{
    detail::queueIdleCommand(command.asChar());
    // Success means the command was queued. It has not run at this point, so its own outcome
    // cannot be reported here.
    return MS::kSuccess;
}
