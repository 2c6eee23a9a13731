#pragma once
// What the scene-file readers tell about a file's mistakes: where they are
// (the file and, for text, the line) and which names in the file the scene's
// node definitions do not know. The readers still load what the format lets
// them; these messages say what will not be rendered as written.

#include <ox/log.h>
#include <ox/string.h>
#include <ox/types.h>

namespace ox::tovra_sdk::impl {

class Scene;
class Node;
class Input;

// The name a text read from memory is reported under.
inline constexpr const char* kSceneTextSource = "<text>";

// Logs message with "SOURCE:LINE: " in front (a text scene), or "SOURCE: "
// when line is below 1 (a binary scene, which has no lines).
void logSceneFile(LogType type, const String& source, i32 line, const String& message);

// The messages of one reading of a scene file. A file of many mistakes must
// not flood the log: past kMaxShown messages the rest are only counted, and
// their number is logged when the reading ends. Messages that end the
// reading are always shown.
class SceneFileLog {
public:
    static constexpr u64 kMaxShown = 100;

    explicit SceneFileLog(const String& source) : m_source(source) {}
    ~SceneFileLog();
    SceneFileLog(const SceneFileLog&) = delete;
    SceneFileLog& operator=(const SceneFileLog&) = delete;

    void log(LogType type, i32 line, const String& message, bool always = false);
    const String& source() const { return m_source; }

private:
    String m_source;
    u64 m_shown = 0;
    u64 m_leftOut = 0;
    bool m_leftOutError = false;
};

// True when type is known from node definitions: its definition declares an
// input with metadata besides the "name" every definition has. Types defined
// on the fly (for a type name the scene did not know, or by a file's own
// definitions) declare none.
bool isDeclaredType(Scene* scene, const String& type);

// True when a new input name, which a file names under parent (none: a
// top-level input of node), is one that the definitions do not declare: the
// node's type is declared, and parent, if any, is a declared object with
// members of its own. The inputs the system adds to nodes for itself (named
// "_..." or "..._stash") are not counted. Call before the input is created.
bool isUndeclaredInput(Scene* scene, Node* node, Input* parent, const String& name);

// "Node 'NAME', input 'INPUT': ..." for an input a file created that its
// node's type does not declare, a near name of the type's own inputs offered
// ("... no input of that name (did you mean 'I'?); ...").
String undeclaredInputMessage(Node* node, Input* input);

// "PATH: "VALUE" is not one of "A", "B"; did you mean "B"?" for a text that
// is not among the choices of the input's definition. The nearest choice is
// offered only when at most half of its letters differ; otherwise the
// message ends after the list.
String unknownChoiceMessage(Input* input, const String& value);

// The declared node type nearest to a type no definition declares, by the
// same rule as the choices; empty when none is near.
String nearestTypeName(Scene* scene, const String& type);
// The same for a top-level input name among those the node's type declares.
String nearestInputName(Scene* scene, Node* node, const String& name);
// "Node type missing for 'NAME': an ad hoc 'TYPE' type will be created." for
// a node of a type the scene does not define, the nearest declared type
// offered in place of the full stop ("...; did you mean 'T'?").
String unknownTypeMessage(Scene* scene, const String& name, const String& type);

} // namespace ox::tovra_sdk::impl
