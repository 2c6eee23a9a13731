#pragma once
// The text scene format (.kfa): reader and writer.
//
// Readers add nodes, values and connections to an existing scene; node
// references and connections are resolved once the whole text has been read.
// A reading that stops on an error logs the message and returns false; the
// statements completed before the error stay in the scene (their pending
// connections and references are dropped), and every node or input is left
// whole, never half-built.
//
// Non-finite reals round-trip and never turn into node references: a Real
// value is written as the real token "0inff", "-0inff", "0nanf" or "-0nanf"
// (the leading digit keeps the token a number; a NaN keeps its sign), and the
// components of math values and buffers, which sit inside groups, as "inf",
// "-inf", "nan" or "-nan". The reader accepts all of these forms.

#include <ox/string.h>
#include <ox/types.h>

namespace ox {
class File;
class StringIO;
} // namespace ox

namespace ox::tovra_sdk::impl {

class Scene;
class Node;
class Input;

// ---- reader (kfa_read.cpp) ------------------------------------------------------

// Reads the text of an open text-mode file into scene. False for a null scene
// or when an error stopped the reading. The file stays open. Messages begin
// with "SOURCE:LINE: ", source being the file's name as the caller knows it.
bool readKfa(Scene* scene, File& file, const String& source = String());
// The same over a text held in memory (scene parse and fragment import); its
// messages name the source "<text>".
bool parseKfa(Scene* scene, const String& text);
// True when the environment variable TOVRA_DEV is "1"; read once per process.
bool isDevMode();

// ---- writer (kfa_write.cpp) -----------------------------------------------------

// Writes the header and every node's block to an open text-mode file (the
// caller picks the path: the scene's write goes through a temporary file
// beside the target and renames it into place), closes the file and returns
// whether closing succeeded.
bool writeKfa(Scene* scene, File& file, bool writeDefaults);
// Clears text and writes the node's block, and with withDependencies the
// blocks of its dependencies; no header. False only for a null node.
bool serializeKfaNode(Node* node, StringIO& text, bool writeDefaults, bool withDependencies);
// serializeKfaNode into a new text: the body of Node::serialize.
String writeNodeText(Node* node, bool writeDefaults, bool withDependencies);

// The lines of one node, and of one input, as in a scene file.
void writeKfaNodeBlock(File& sink, Node* node, bool writeDefaults);
void writeKfaNodeBlock(StringIO& sink, Node* node, bool writeDefaults);
void writeKfaInput(File& sink, Input* input, bool writeDefaults, bool inObjectArray);
void writeKfaInput(StringIO& sink, Input* input, bool writeDefaults, bool inObjectArray);

// True for nodes of the types the scene files leave out (defaultUVs, namedUV,
// impactInfo, and types derived from them).
bool isKfaSkippedNode(Node* node);

// The text of a real inside a group (math components): the fixed-point text of
// ox::String::format, or "inf", "-inf", "nan", "-nan".
String kfaRealText(double value);
String kfaRealText(float value);

} // namespace ox::tovra_sdk::impl
