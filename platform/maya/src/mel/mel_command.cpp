// The base of plug-in commands: results go to the statement that runs them.
#include "mel/mel.h"

#include <maya/MGlobal.h>
#include <maya/MPxCommand.h>

using tovra_host::detail::MelValue;

namespace {

// Turns the setResult and appendToResult calls of a running plug-in command into a MelValue held
// by whoever runs it. set() and append() look up the current target through
// currentCommandResult(), which is set for the length of doIt, so a command keeps no result of its
// own. With no command running the target is null and the value is dropped. The display calls go
// straight to MGlobal.
void set(MelValue value)
{
    if (MelValue* r = tovra_host::detail::currentCommandResult())
        *r = std::move(value);
}

// Appending makes the result an array of the first appended kind.
void append(MelValue::Kind arrayKind, std::string item)
{
    MelValue* r = tovra_host::detail::currentCommandResult();
    if (!r)
        return;
    // A scalar or empty result is thrown away by the first append: setResult(5) followed by
    // appendToResult(7) leaves the array {7}. Later appends keep the kind of the first.
    if (!r->isArray()) {
        r->kind = arrayKind;
        r->items.clear();
    }
    r->items.push_back(std::move(item));
}

} // namespace

MPxCommand::MPxCommand() = default;
MPxCommand::~MPxCommand() = default;
MStatus MPxCommand::doIt(const MArgList&) { return MS::kSuccess; }
MStatus MPxCommand::undoIt() { return MS::kNotImplemented; }
MStatus MPxCommand::redoIt() { return MS::kNotImplemented; }
bool MPxCommand::isUndoable() const { return false; }
bool MPxCommand::hasSyntax() const { return true; }

void MPxCommand::clearResult() { set(MelValue()); }
void MPxCommand::setResult(bool value) { set(MelValue::ofInt(value ? 1 : 0)); }
void MPxCommand::setResult(int value) { set(MelValue::ofInt(value)); }
void MPxCommand::setResult(double value) { set(MelValue::ofDouble(value)); }
void MPxCommand::setResult(const MString& value) { set(MelValue::ofString(value.asChar())); }
// A std::string cannot be built from a null pointer, so null becomes the empty string.
void MPxCommand::setResult(const char* value) { set(MelValue::ofString(value ? value : "")); }
void MPxCommand::setResult(const MStringArray& value)
{
    std::vector<std::string> items;
    for (unsigned int i = 0; i < value.length(); ++i)
        items.emplace_back(value[i].asChar());
    set(MelValue::ofStrings(std::move(items)));
}
void MPxCommand::appendToResult(int value) { append(MelValue::Kind::IntArray, std::to_string(value)); }
void MPxCommand::appendToResult(double value)
{
    // Borrows the text form of ofDouble, so appended and set doubles are written with the same
    // digits.
    append(MelValue::Kind::DoubleArray, MelValue::ofDouble(value).items[0]);
}
void MPxCommand::appendToResult(const MString& value) { append(MelValue::Kind::StringArray, value.asChar()); }
void MPxCommand::appendToResult(const char* value) { append(MelValue::Kind::StringArray, value ? value : ""); }
void MPxCommand::displayInfo(const MString& text) { MGlobal::displayInfo(text); }
void MPxCommand::displayWarning(const MString& text) { MGlobal::displayWarning(text); }
void MPxCommand::displayError(const MString& text) { MGlobal::displayError(text); }
