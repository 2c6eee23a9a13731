#pragma once
// The complexIor node: a spectral complex index of refraction (n and k as
// (wavelength in nanometres, value) buffers) from a built-in preset, a data
// file or inline text, plus the coefficient tables an XML document may carry.
// Everything is loaded at Prep; Eval hands out buffers into the record.

#include "framework/material_records.h"

namespace ox::nodes {

// The preview colour of a preset name (exact text); grey (0.5, 0.5, 0.5, 1)
// for "path", "data" and any name outside the table.
Rgba complexIorPresetColor(const String& name);

// The loading step of Prep on a prepared record: the preset, the file named
// by the node's path inputs, or the data text; a file or text that cannot be
// read is reported with the node's name and leaves the preset's (empty)
// curves. The node is only used for its name and path.
void loadComplexIor(INode* node, ComplexIorRecord& record);

} // namespace ox::nodes

TOVRA_NODE_API bool complexIorInit(ox::nodes::INode* node, void** userData);
TOVRA_NODE_API bool complexIorPrep(ox::nodes::INode* node, void* userData);
TOVRA_NODE_API bool complexIorEval(ox::nodes::EvalCtx* ctx, void* out);
TOVRA_NODE_API bool complexIorFree(ox::nodes::INode* node, void** userData);
