#pragma once
// What a scene may write of its own when the render command renders it: its
// pass images and render-state files, and the folder they go into. A scene
// file may come from anyone, so by default it writes nothing; asked to, it
// writes only under one folder the user named, through no link out of it.

#include <filesystem>
#include <string>
#include <vector>

#include <tovra_sdk/handles.h>

namespace tovra_render {

// True when `path` lies in the folder `root` or below it once every link in
// its existing part is followed; `root` itself counts. Neither need exist
// whole: the part of `path` that does not exist yet is taken as written.
bool isWithinFolder(const std::filesystem::path& root, const std::filesystem::path& path);

// Makes the folder `folder` and any missing folder above it, up to `root`,
// one at a time, refusing to go through a link or a file that leads out of
// `root`. False when the folder is outside `root` or cannot be made; `root`
// must exist.
bool makeFolderWithin(const std::filesystem::path& root, const std::filesystem::path& folder);

// Sets every beauty pass of the scene to save neither its image nor its
// render state: the scene then writes no file of its own.
void disableSceneOutputs(ox::tovra_sdk::Scene scene);

// Puts the scene's own outputs under `root` (an existing folder): the
// settings' output folder and the folder of every pass's override path are
// read as folders under `root`; one that names a place outside it (absolute,
// "..", or through a link) is refused with a warning naming its node and
// input, and `root` is used in its place. The folders the passes write into
// are made. When a pass's path still ends outside `root`, the scene writes
// nothing of its own (also with a warning). The warnings are appended to
// `warnings`.
void confineSceneOutputs(ox::tovra_sdk::Scene scene, const std::filesystem::path& root,
                         std::vector<std::string>& warnings);

} // namespace tovra_render
