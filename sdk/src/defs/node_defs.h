#pragma once
// The node-definition reader: turns one node-definition document (knd: JSON
// with comments, one member per node type) into type definitions of a scene.
//
// Files: node_defs.cpp (documents, bases, definition order, types, texts),
// node_defs_inputs.cpp (input entries and the type names of the format),
// node_defs_values.cpp (outputs, values, limits, completion steps),
// node_defs_enums.cpp (enumerations), node_defs_layouts.cpp (layouts).
//
// Every reader function answers true or false and never throws: the JSON
// library is only called on values whose kind was checked first, and
// parseNodeDefs catches whatever slips through. Every error is logged once
// through kndError by the function that meets it; each caller up the chain
// adds one line, so a failure reads as a short cascade, innermost first.
// Nothing is rolled back: what was defined before a failure stays defined.

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include <ox/data_type.h>
#include <ox/ds/hashmap.h>
#include <ox/ds/vector.h>
#include <ox/os.h>
#include <ox/string.h>
#include <ox/string_vector.h>
#include <ox/types.h>

#include <tovra_sdk/attr_type.h>

namespace ox::tovra_sdk::impl {

class Input;
class Layout;
class Node;
class Output;
class Scene;
struct Value;

// The document tree. The default object type is a std::map, so every walk over
// an object's members goes in ascending byte order of the names, and a member
// given twice keeps its last value; the reader relies on both.
using Json = nlohmann::json;

// Text maps of labels and help texts: language code to text.
using KndTextMap = ox::ds::HashMap<ox::String, ox::String>;

// Deepest nesting the reader follows (object inputs inside object inputs,
// layout items inside layout items). Deeper documents fail with an error
// instead of exhausting the stack.
inline constexpr u64 kKndMaxDepth = 64;
// Longest base list a type may reach. Base lists hold every base reachable
// through the graph, so a long chain of types would otherwise cost time and
// memory quadratic in the document's size.
inline constexpr u64 kKndMaxBases = 256;

// ---- entry (node_defs.cpp) -------------------------------------------------

// Reads text into scene. module is where enumeration value functions are
// looked up (may be null: then none are). False on the first error.
bool parseNodeDefs(Scene* scene, const ox::String& text, ox::os::ModuleHandle module);

// ---- reporting and small helpers (node_defs.cpp) ------------------------------

// Logs "KND: <message>." as an error; always false, so callers can
// `return kndError(...)`.
bool kndError(const ox::String& message);
// Logs message unchanged as a warning.
void kndWarning(const ox::String& message);
// The kind word messages use: "null", "object", "array", "string", "boolean",
// "number", "discarded".
ox::String jsonKind(const Json& value);
// The input's path or the node's name, or "(null)" for a null pointer.
ox::String inputPathOrNull(Input* input);
ox::String nodeNameOrNull(Node* node);
// value must be an object of language -> string; each member, in order, sets
// map[language]. False at the first non-string (members before it stay).
bool parseTexts(KndTextMap& map, const Json& value);
// map[key] = text, both taken as a String takes them (up to a first zero
// byte). An entry applied again finds its text in place and makes no new
// String: the same entry is applied several times to one definition.
void setText(KndTextMap& map, const std::string& key, const std::string& text);

// The base graph of one read: this document's types and the bases they name.
struct DependencyGraph {
    struct Vertex {
        ox::String name;
        ox::ds::Vector<ox::String> edges; // direct bases, in "bases" order
        i32 mark = 0;                     // 0 unvisited, 1 on the path, 2 done
        std::unordered_set<std::string> edgeSet; // the same names, for the duplicate test
    };

    // Appends a vertex unless one of that name exists.
    void addVertex(const ox::String& name);
    // Adds missing vertices for from and to; false when from == to or the edge
    // exists already, else appends to to from's edges.
    bool addEdge(const ox::String& from, const ox::String& to);
    // First vertex of that name, or null.
    Vertex* vertex(const ox::String& name);
    // Appends every base reachable from v that list lacks, each once, in
    // depth-first order of the edges. Stops once list holds more than limit
    // names.
    void collectEdges(const Vertex& v, ox::StringVector& list, u64 limit = kKndMaxBases);
    // The definition order: every base before the types that derive from it.
    // False when the graph has a cycle. Marks are reset to 0 either way.
    bool definitionOrder(ox::StringVector& order);

    std::vector<Vertex> vertices;
    std::unordered_map<std::string, u64> index; // name -> position in vertices
};

// Defines and fills the document's types in definition order (define, extend,
// layouts, inherited layouts).
bool defineNodeTypes(Scene* scene, DependencyGraph& graph, const Json& document,
                     ox::os::ModuleHandle module);
// Applies one node type entry (inputs, outputs, label, help) to a definition.
// Runs several times on one definition: everything is create-or-check, then
// overwrite.
bool parseNodeType(Node* definition, const Json& entry, ox::os::ModuleHandle module);

// ---- inputs (node_defs_inputs.cpp) ------------------------------------------

// Reads an "inputs" object into a definition or into an object input (or an
// object array's element). Creates missing inputs, checks the type of existing
// ones and applies every element of each entry.
bool parseInputs(Node* definition, const Json& inputs, ox::os::ModuleHandle module);
bool parseInputs(Input* objectInput, const Json& inputs, ox::os::ModuleHandle module);
// The container's input of that name, or null, found by one search that says
// nothing when the name is absent (as the search behind hasInput).
Input* existingInput(Node* node, const ox::String& name);
Input* existingInput(Input* input, const ox::String& name);
// "accepts": an array of type names replacing the input's accepted list.
bool parseAccepts(Input* input, const Json& value);

// Type names of the format. Value types: "null" ... "object"; buffer element
// names: "float", "vec3f", "rgba8" ... (exact spelling).
bool isValueTypeName(const ox::String& name);
AttrType valueTypeOf(const ox::String& name);           // Null when unknown
bool isBufferTypeName(const ox::String& name);
bool isScalarBufferTypeName(const ox::String& name);
ox::DataType bufferTypeOf(const ox::String& name);      // Null when unknown

// ---- outputs, values and limits (node_defs_values.cpp) -------------------------

// Reads an "outputs" object into a definition.
bool parseOutputs(Node* definition, const Json& outputs);
// The "value" element: sets the default cell of the metadata and, for an
// input, the input's value (replaceValue).
bool parseValue(Input* input, const Json& value);
bool parseValue(Output* output, const Json& value);
// Converts json into value, whose type is already set; path names the input or
// output in messages.
bool parseJsonValue(Value& value, const ox::String& path, const Json& json);
// Gives a limit cell the type that limits of an input of type take ("min",
// "minex", "smin", "sminex", "max", "maxex", "smax", "smaxex"); false with a
// message for input types without limits.
bool setLimitType(AttrType type, Value& cell, const char* elementName);
// Stores a limit number into cell; exclusive bounds step to the next value
// inside: upward for a minimum, downward for a maximum (upper: the element is
// "max", "maxex", "smax" or "smaxex"). False (without a message) when json is
// not a number. The cell alone cannot tell which way an exclusive bound
// steps, hence upper.
bool parseLimit(Value& cell, const Json& json, bool exclusive, bool upper);
// The completion steps after each input or output entry: limits around the
// default, soft range, step, English label, current value from the default.
bool checkInputInfo(Input* input);
bool checkOutputInfo(Output* output);
// A step from the soft range when step is (nearly) zero.
void autoStep(double& step, double softMin, double softMax);
// out = fallback, then the member's value when present and a number (true).
bool getNumber(const Json& object, const char* name, double& out, double fallback);
// The initial default of a new metadata record for an input of type.
void initDefaultValue(Value& value, AttrType type);

// ---- enumerations (node_defs_enums.cpp) ----------------------------------------

// The function a node library exports to list an enumeration's values.
using EnumValuesProc = void (*)(ox::StringVector* values);

// The "enum" element: rebuilds the enum items of the input's metadata.
bool parseEnum(Input* input, const Json& value, ox::os::ModuleHandle module);
// The value function that an enumeration names, or null. A document may name
// any text, so only names that end in "_enumValues" are looked up, and only in
// module itself (a null module finds nothing: it must not fall back to the
// SDK's own module, nor to the modules that module depends on).
EnumValuesProc findEnumValuesProc(const ox::String& name, ox::os::ModuleHandle module);

// ---- layouts (node_defs_layouts.cpp) ---------------------------------------------

// Parses a "layout" array into parent (the root that defineNodeTypes made and
// gave the "name" item), with definition as the top-level container; document
// is the whole document (for references into a base's layout), bases the
// definition's base list. False after logging; the children added so far stay.
bool parseLayout(Layout* parent, const Json& value, Node* definition, const Json& document,
                 const ox::StringVector& bases);

} // namespace ox::tovra_sdk::impl
