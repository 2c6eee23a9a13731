#pragma once
// The MEL command "tovraUtil" and its registration. One job per call: the
// host scene written out as scene files (one per camera, and per frame of the
// render settings' range for a sequence), or a query answered with a string
// array (enumeration values or labels of an attribute, the node types an
// input accepts, the texture files of a PBR texture set).
#include <maya/MArgDatabase.h>
#include <maya/MArgList.h>
#include <maya/MPxCommand.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MSyntax.h>

#include <ox/ds/hashmap.h>
#include <ox/string.h>
#include <ox/types.h>

class MFnPlugin;

namespace ox::tovra_maya {

// One flag of the command and the value the current call gave it.
struct CommandFlag {
    enum class ArgType : u32 { none = 0, boolean = 1, integer = 2, real = 3, text = 4 };

    const char* shortName = nullptr;
    const char* longName = nullptr;
    ArgType argType = ArgType::none;
    bool set = false;
    bool boolValue = false;
    bool boolDefault = false;
    i32 intValue = 0;
    i32 intDefault = 0;
    double realValue = 0.0;
    double realDefault = 0.0;
    MString textValue;
    MString textDefault;

    CommandFlag() = default;
    // A flag without argument.
    CommandFlag(const char* shortName, const char* longName);
    // A flag with a text argument.
    CommandFlag(const char* shortName, const char* longName, const char* defaultText);

    // Resets the value to its default, then reads this call's; the status of
    // the argument's read (kUnknownParameter for a type outside the enum).
    MStatus parse(const MArgDatabase& db);
    MSyntax::MArgType mayaArgType() const;
    bool isSet() const { return set; }
    ox::String text() const;
};

// The command's flags keyed by their short name without the dash; every call
// parses into these records.
ox::ds::HashMap<ox::String, CommandFlag>& utilCommandFlags();
// The record of a key, or a shared empty one (not set, no argument).
const CommandFlag& utilCommandFlag(const ox::String& key);

class TovraUtilCommand : public MPxCommand {
public:
    ~TovraUtilCommand() override;
    MStatus doIt(const MArgList& args) override;

    static void* creator();
    static MSyntax newSyntax();

    static MStatus parseFlags(const MArgDatabase& db);
    static MStatus exportScenes(CommandFlag exportFlag, CommandFlag sequence, CommandFlag renderCamera,
                                CommandFlag kfx, CommandFlag kfa, CommandFlag kfz);
    static bool queryEnumValues(CommandFlag flag);
    static bool queryEnumLabels(CommandFlag flag);
    static bool queryAttrAccepts(CommandFlag flag);
    static bool queryPbrPaths(CommandFlag flag);
    static bool queryLibraryEnum(CommandFlag flag, const ox::String& suffix);
    static bool splitTypeAttribute(CommandFlag flag, ox::String& mayaType, ox::String& attribute);

private:
    MStatus run(const MArgList& args);
};

MStatus registerTovraUtilCommand(MFnPlugin& plugin);
MStatus deregisterTovraUtilCommand(MFnPlugin& plugin);

} // namespace ox::tovra_maya
