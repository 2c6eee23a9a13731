#pragma once
// Pieces of scene loading and saving that stand on their own: the carry-over
// of render-state files when a scene is saved, and the safe replacement of a
// file through a temporary sibling.

#include <functional>

#include <ox/string.h>
#include <ox/types.h>

#include <tovra_sdk/handles.h>

namespace ox::tovra_sdk::impl {

// The render-state file of one beauty pass and its temporary file, at the
// scene's location before a save and at its location after it.
struct KfiPaths {
    tovra_sdk::Node pass;
    String oldKfiPath;
    String oldKfiTempPath;
    String newKfiPath;
    String newKfiTempPath;
};

// True, with the number of iterations rendered, when the render-state file at
// path can resume its pass; false for a missing or unusable file.
using KfiProbe = std::function<bool(const String& path, u64& iterations)>;

// The probe that reads render-state headers and checks them against pass and
// sceneHash.
KfiProbe kfiHeaderProbe(tovra_sdk::Node pass, u64 sceneHash);

// Brings the render state of one pass to the paths of the new location after
// a save. When the location changed, the most advanced usable file among the
// four (the old main file first, ties keep the earlier) ends up at
// newKfiPath, both temporary files are deleted and the old main file stays;
// with nothing usable the new files are deleted. When it did not change, a
// temporary file ahead of the main one replaces it, and the temporary file
// goes. Empty paths are skipped.
void carryOverKfi(const KfiPaths& paths, bool locationChanged, const KfiProbe& usable);

} // namespace ox::tovra_sdk::impl
