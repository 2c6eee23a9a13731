#pragma once
// The value-carrying rules of node conversion: what a replacement node takes
// over from the node it replaces.

#include <tovra_sdk/attr_type.h>

namespace ox::tovra_sdk::impl {

class Input;
class Node;

// Whether a value of type source may be carried into an input of type target
// (numbers among numbers, vectors and colours among themselves, matrices among
// matrices, anything else only into its own type).
bool conversionAccepts(AttrType source, AttrType target);

// Carries source's connection and value to target when the types allow, then
// does the same for the children of arrays and objects; with createMissing,
// children target lacks are made first. Inputs named "preview" are skipped
// with everything below them.
void copyInput(Input* source, Input* target, bool createMissing);

// Carries every input of from to to, except those only from's type defines.
// Inputs added to from itself are created on to.
void copyInputsForConversion(Node* from, Node* to);

// Connects every input fed by an output of from to the output of the same
// name on to, when to has one.
void moveConnections(Node* from, Node* to);

// The input holding a node's main colour: "color", "reflectance" or
// "transmittance" of type Rgba, or the Rgba member "color" of the object
// "base"; null when there is none.
Input* primaryColorInput(Node* node);

} // namespace ox::tovra_sdk::impl
