#pragma once
// Process-wide vocabulary of the SDK: the type names of the definition format,
// the built-in definitions' name, the undo and redo markers, the icon registry,
// the fallback icon, the empty oriented box and the SDK version.
//
// Each table is built on first use (a function-local static, so the order in
// which translation units initialise does not matter) and never changes after
// that; only the texture-set list and its mutex are written later, by the
// texture-set code under that mutex. Readers take no lock.

#include <mutex>

#include <ox/ds/hashmap.h>
#include <ox/ds/vector.h>
#include <ox/math.h>
#include <ox/string.h>
#include <ox/string_vector.h>
#include <ox/types.h>
#include <ox/version.h>

#include "icons/svg_icons.h"

namespace ox::tovra_sdk::impl {

// ---- undo and redo markers ---------------------------------------------------
// Put in front of a node name by the undo actions of node addition and removal,
// so the scene can tell those calls of removeNode and restoreNode apart.
const String& undoAddMarker();    // "$undo_add$"
const String& undoRemoveMarker(); // "$undo_remove$"
const String& redoAddMarker();    // "$redo_add$"
const String& redoRemoveMarker(); // "$redo_remove$"

// ---- built-in definitions --------------------------------------------------
// "tovra_nodes.knd": the name under which the built-in core definitions load.
// A name only: no file of that name is ever read.
const String& coreDefsName();
// The built-in document's bytes, inflated on the first call and kept for the
// life of the process (scene_defs.cpp). Empty only when inflation failed.
const ds::Vector<unsigned char>& coreNodeDefsData();
// The same as text, made once.
const String& coreNodeDefs();

// ---- type names of the definition format -------------------------------------
// Name -> AttrType code, 19 entries ("node" is 15, "string" 14).
const ds::HashMap<String, i32>& valueTypeNames();
// Name -> DataType code of the scalar buffer elements ("float" 10 ...), 10 entries.
const ds::HashMap<String, i32>& scalarBufferTypeNames();
// Name -> DataType code of the vector buffer elements ("vec3f" 17 ...), 36 entries.
const ds::HashMap<String, i32>& vectorBufferTypeNames();
// The code of name in map, 0 when absent (names are case-sensitive).
i32 typeCode(const ds::HashMap<String, i32>& map, const String& name);

// ---- icons -------------------------------------------------------------------
// Icon key (icon name + "_svg") -> getter of its bytes: the 123 built-in icons
// (icons/svg_icons.h), each inflated on its first request.
const ds::HashMap<String, SvgGetter>& svgIconRegistry();
// The built-in icon of name: the registry entry name + "_svg", its text (with
// the byte-order mark) made once and cached for the life of the process; ""
// when there is none. Safe to call from several threads at once.
String findSvg(const String& name);
// A complete SVG document (288 x 288, a grey question mark) for nodes without
// an icon of their own.
const String& defaultSvgIcon();

// ---- other constants ---------------------------------------------------------
// The identity transform with zero extents: the box of nothing.
const math::ObbT<double>& emptyObb();
// 24.6.0.0.
const Version& sdkVersion();

// ---- node libraries ----------------------------------------------------------
// Serialises the opening and destruction of every node library in the process;
// held while a module's libInit and libFree run. Not recursive.
std::mutex& libraryMutex();
// Definition path -> number of living libraries of that path whose module
// exports libInit. Guarded by libraryMutex.
ds::HashMap<String, u64>& moduleUseCounts();

// ---- texture sets ------------------------------------------------------------
// Owned by the PBR texture-set code: the image extensions it accepts, filled on
// its first use, and the mutex it works under.
StringVector& textureSetExtensions();
std::mutex& textureSetMutex();

} // namespace ox::tovra_sdk::impl
