// Scene text parsed straight into a scene, and the import of another scene
// file or of a fragment of scene text as copies of its nodes.

#include "files/scene_parse.h"

#include <mutex>

#include <ox/path.h>

#include <tovra_sdk/handles.h>

#include "files/kfa.h"
#include "graph/node.h"
#include "graph/rename_batch.h"
#include "graph/scene.h"

namespace ox::tovra_sdk::impl {

// ---- FileInfoGuard --------------------------------------------------------------

FileInfoGuard::FileInfoGuard(Scene* scene, bool restore) : m_scene(scene), m_restore(restore)
{
    if (!m_scene)
        return;
    m_time = m_scene->fileTime_;
    m_version = m_scene->fileVersion_;
    // A list of its own: the scene's list is emptied and refilled on restore.
    m_comments = m_scene->fileComments_.dup();
}

FileInfoGuard::~FileInfoGuard()
{
    if (!m_scene || !m_restore)
        return;
    m_scene->setFileTime(m_time);
    m_scene->setFileVersion(m_version);
    m_scene->clearFileComments();
    for (const String& comment : m_comments)
        m_scene->addFileComment(comment);
}

// ---- parse ---------------------------------------------------------------------------

bool Scene::parse(const String& text)
{
    // Text carries its own version header: it must not become this scene's.
    FileInfoGuard guard(this, true);
    if (nodeCount() > 0)
        return parseKfa(this, text);
    // Filling an empty scene is not an edit to undo or to announce.
    const u8 wasParsing = parsing;
    parsing = 1;
    const bool ok = parseKfa(this, text);
    parsing = wasParsing;
    return ok;
}

// ---- import ---------------------------------------------------------------------------

tovra_sdk::Node Scene::import(const String& text)
{
    std::lock_guard<std::recursive_mutex> typesLock(typesMutex);
    std::lock_guard<std::recursive_mutex> nodesLock(nodesMutex);
    if (text.isEmpty())
        return {};
    const bool isFile = ox::Path::isFile(text, true);

    tovra_sdk::Scene holder(static_cast<interfaces::IScene*>(scene_new()));
    Scene* source = static_cast<Scene*>(holder.impl());
    if (!source->loadDefs(String()))
        return {};

    RenameBatch batch(this, String::format("Import %s.", isFile ? "file" : "fragment"),
                      String::format("Import %s.", isFile ? "file" : "fragment"));
    const bool filled = isFile ? source->read(text, false) : source->parse(text);
    if (!filled)
        return {};

    tovra_sdk::Node sourceWorld = source->world(false);
    tovra_sdk::Node result;
    tovra_sdk::NodeVector all = source->nodes(String(), true);
    for (tovra_sdk::Node node = all.first(); node; node = all.next()) {
        if (node.isTypeOf(StringVector{"global", "state"}))
            continue;
        tovra_sdk::Node copy = cloneNode(node, false);
        if (sourceWorld && node == sourceWorld)
            result = copy;
    }
    batch.close();
    return result;
}

} // namespace ox::tovra_sdk::impl
