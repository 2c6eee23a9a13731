#pragma once
// Paths a scene derives from its nodes: the image path of a render pass, the
// clean-up that keeps written files inside their folder, and the two seams to
// services that come with later work (render-state files and PBR texture sets).

#include <ox/string.h>
#include <ox/string_vector.h>

#include <tovra_sdk/handles.h>

namespace ox::tovra_sdk::impl {

class Node;

// The image path of one render pass before macros and before the scene makes
// the paths of several passes distinct: folder joined with name + extension.
// The name + extension part is always a plain file name (see ox::Path::safeFileName).
// Empty for a null pass or one that belongs to no scene.
String passOutputPath(Node* pass);

// ---- seams -------------------------------------------------------------------

// Answers whether a render of pass can resume from the render-state file at
// path for a scene whose hash is sceneHash.
using KfiResumeCheck = bool (*)(const String& path, tovra_sdk::Node pass, u64 sceneHash);
// The built-in check reads the file's header (canResumeKfiFile); tests put
// their own in place. Null restores the built-in one. Returns the previous check.
KfiResumeCheck setKfiResumeCheck(KfiResumeCheck check);

// The texture files of the PBR texture set that path names (the set's files,
// found from its base path), in the set's order.
using PbrTextureSetResolver = StringVector (*)(const String& path);
// The built-in resolver finds the set by its file names (PbrTextureSet); tests
// put their own in place. Null restores the built-in one. Returns the previous one.
PbrTextureSetResolver setPbrTextureSetResolver(PbrTextureSetResolver resolver);
PbrTextureSetResolver pbrTextureSetResolver();

} // namespace ox::tovra_sdk::impl
