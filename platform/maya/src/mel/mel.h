#pragma once
// The MEL dispatcher's internals: statement splitting, values, parsed
// command syntax and argument databases, and the state of the host's
// built-in commands. Private to the library.
#include <maya/MStatus.h>
#include <maya/MSyntax.h>

#include <climits>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tovra_host::detail {

// The value a statement leaves behind.
struct MelValue {
    enum class Kind { None, Int, Double, String, IntArray, DoubleArray, StringArray };
    Kind kind = Kind::None;
    std::vector<std::string> items;

    bool isArray() const { return kind == Kind::IntArray || kind == Kind::DoubleArray || kind == Kind::StringArray; }
    static MelValue ofInt(long long value);
    static MelValue ofDouble(double value);
    static MelValue ofString(std::string value);
    static MelValue ofStrings(std::vector<std::string> values);
};

struct SyntaxFlag {
    std::string shortName; // without the dash
    std::string longName;
    std::vector<MSyntax::MArgType> args;
    bool multiUse = false;
    bool queryWithArgs = false;
    bool queryArgsOptional = false;
};

struct SyntaxData {
    std::vector<SyntaxFlag> flags;
    std::vector<MSyntax::MArgType> args;
    MSyntax::MObjectFormat objectFormat = MSyntax::kNone;
    unsigned int minObjects = 0;
    unsigned int maxObjects = UINT_MAX;
    bool query = false;
    bool edit = false;
    bool selectionDefault = false;

    // The flag named (short or long, with or without the dash), or null.
    const SyntaxFlag* find(const std::string& name) const;
    SyntaxFlag& add(const char* shortName, const char* longName, std::vector<MSyntax::MArgType> args = {});
};

// One use of a flag on the command line.
struct FlagUse {
    std::string flag; // the flag's short name
    std::vector<std::string> args;
};

struct ArgData {
    SyntaxData syntax;
    std::vector<FlagUse> uses;
    std::vector<std::string> commandArgs;
    std::vector<std::string> objects;
    bool query = false;
    bool edit = false;

    const FlagUse* use(const std::string& flag, unsigned int index = 0) const;
    unsigned int count(const std::string& flag) const;
};

// Parses the words after a command name against its syntax. On failure
// `error` holds the message the host shows and the status is not success.
MStatus parseArguments(const SyntaxData& syntax, const std::vector<std::string>& words, ArgData& out,
    std::string& error);
// The word converted for an argument type; false when it does not fit.
bool argumentFits(MSyntax::MArgType type, const std::string& word);
bool parseBool(const std::string& word, bool& value);
bool parseInt(const std::string& word, long long& value);
bool parseDouble(const std::string& word, double& value);
// The number a flag's word sets an attribute to: a boolean flag's word
// (on/off, yes/no, true/false, 1/0) as 1 or 0, any other as its number.
bool argumentNumber(MSyntax::MArgType type, const std::string& word, double& value);

// The statements of a MEL text: split at ';' outside double-quoted strings
// (backslash escapes honoured) and comments; blank statements dropped.
std::vector<std::string> splitStatements(const std::string& text);

// A statement cut into its command or procedure name and argument words
// (string literals unquoted and unescaped). `call` is true for the
// parenthesised form `name(a, b)`.
struct ParsedStatement {
    std::string name;
    std::vector<std::string> words;
    std::vector<bool> quoted;
    bool call = false;
};
bool parseStatement(const std::string& statement, ParsedStatement& out, std::string& error);
// MEL's + of two values, the sum left in `sum`: a text on either side (a
// string, or a word that is no number) joins them as text, two numbers add
// (whole ones stay whole). False with the reason when the sum overflows.
bool addMelValues(std::string& sum, bool& sumIsText, const std::string& value, bool valueIsText, std::string& error);
// A MEL string literal of the text, as the host writes one (quotes, backslashes and control characters escaped).
std::string melQuoted(const std::string& text);

// Runs every statement of the text in order; stops at the first failure.
MStatus runMel(const std::string& text, MelValue& result, bool displayEnabled, bool undoEnabled);

// Declares the global procedures of a script file (name and arity).
MStatus sourceMelFile(const std::string& fileName);
// The global procedures of a script text; false with a message when the text
// does not parse.
struct ProcedureDeclaration {
    std::string name;
    int arity = 0;
};
bool scanProcedures(const std::string& text, std::vector<ProcedureDeclaration>& out, std::string& error);

// A built-in command: its syntax and what it does with the parsed words.
struct Builtin {
    SyntaxData syntax;
    std::function<MStatus(const ArgData&, MelValue&)> run;
    // Set instead of run by commands whose values are free words (setAttr's
    // value lists, where a quoted "-x" is a value and flags may follow the plug).
    std::function<MStatus(const ParsedStatement&, MelValue&)> runStatement = nullptr;
    // Also called as a function, print("text"), as scripts write it.
    bool callForm = false;
};
using BuiltinTable = std::map<std::string, Builtin>;
// Each family of built-in commands adds its own to the table.
void addAttributeValueCommands(BuiltinTable& table); // setAttr, getAttr, addAttr, listAttr, attributeQuery
void addSceneEditCommands(BuiltinTable& table);      // createNode, connectAttr, parent, delete, ...
void addSceneFileCommands(BuiltinTable& table);      // file, requires, dataStructure, ...

// The built-in commands answered from host state; false when the name is not
// one, or when the statement calls it as a function and it is not called so.
bool isBuiltinCommand(const std::string& name, bool call = false);
MStatus runBuiltinCommand(const ParsedStatement& statement, MelValue& result);
// The names of the built-in commands, in alphabetical order.
std::vector<std::string> builtinCommandNames();
void resetBuiltinState();
// What a scene file keeps of the built-in commands' state: the units (full
// names, as a scene file's "currentUnit" line gives them) and the
// file information, in the order it was given.
struct SceneUnits {
    std::string linear = "centimeter";
    std::string angle = "degree";
    std::string time = "film";
};
SceneUnits currentUnits();
void setCurrentUnits(const SceneUnits& units);
// One unit of the scene's angle unit in radians: MEL and scene files give
// angles in it, the API holds them in radians.
double radiansPerAngleUnit();
std::vector<std::pair<std::string, std::string>> fileInfoEntries();
void clearFileInfo();
// The scene's file name (file -q -sn); empty for an untitled scene.
std::string sceneFileName();
void setSceneFileName(const std::string& path);
void resetSceneFileState();

// Whether a command, built-in command or declared procedure of that name exists.
bool melNameExists(const std::string& name);

// Reports a MEL error the way the host does (shown and captured).
void melError(const std::string& text);

// The result that MPxCommand::setResult and appendToResult write, while a
// command runs on this thread.
MelValue* currentCommandResult();
void pushCommandResult(MelValue* result);
void popCommandResult();

// Forgets declared procedures, recorded calls, option variables, file info,
// units, colour-management preferences, the scene name and the progress bar.
void resetMelState();

} // namespace tovra_host::detail
