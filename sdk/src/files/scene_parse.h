#pragma once
// Guards that leave a scene's identity untouched while text is parsed into it
// or a file is read with the identity kept: the file-information guard and the
// scoped restore of a value.

#include <utility>

#include <ox/scoped_restore.h>
#include <ox/string.h>
#include <ox/string_vector.h>
#include <ox/types.h>

namespace ox::tovra_sdk::impl {

class Scene;

// Saves a scene's file time, version and comments (a copy of the list) when
// made; with restore set, puts all three back when it goes (the comment list
// emptied and refilled in order). Without restore, or for a null scene, it
// does nothing when it goes.
class FileInfoGuard {
public:
    FileInfoGuard(Scene* scene, bool restore);
    ~FileInfoGuard();
    FileInfoGuard(const FileInfoGuard&) = delete;
    FileInfoGuard& operator=(const FileInfoGuard&) = delete;

private:
    Scene* m_scene;
    bool m_restore;
    String m_time;
    u64 m_version = 0;
    StringVector m_comments;
};

} // namespace ox::tovra_sdk::impl
