// Locations and undeclared names in the messages of the scene-file readers.

#include "files/scene_read_report.h"

#include "attributes/input.h"
#include "graph/node.h"
#include "graph/scene.h"

namespace ox::tovra_sdk::impl {

void logSceneFile(LogType type, const String& source, i32 line, const String& message)
{
    const String where = line > 0 ? String::format("%s:%d: ", source.buf(), static_cast<int>(line))
                                  : String::format("%s: ", source.buf());
    logMessage(type, where + message);
}

SceneFileLog::~SceneFileLog()
{
    if (m_leftOut > 0)
        logSceneFile(m_leftOutError ? LogType::Error : LogType::Warning, m_source, 0,
                     String::format("%llu more messages about this file were left out.",
                                    static_cast<unsigned long long>(m_leftOut)));
}

void SceneFileLog::log(LogType type, i32 line, const String& message, bool always)
{
    if (!always && m_shown >= kMaxShown) {
        ++m_leftOut;
        m_leftOutError = m_leftOutError || type == LogType::Error;
        return;
    }
    ++m_shown;
    logSceneFile(type, m_source, line, message);
}

bool isDeclaredType(Scene* scene, const String& type)
{
    Node* def = scene ? scene->lookupDef(type) : nullptr;
    if (!def)
        return false;
    // Every definition starts with a "name" input carrying metadata; what a
    // definition document declares comes on top of it.
    for (u64 i = 0; i < def->inputCount(); ++i)
        if (Input* in = def->input(i); in && in->info() && !(in->nameRef() == "name"))
            return true;
    return false;
}

bool isUndeclaredInput(Scene* scene, Node* node, Input* parent, const String& name)
{
    // Meta objects, values kept aside by modifiers and resolved links are
    // written with the node like any input.
    if (name.startsWith(String("_")) || name.endsWith(String("_stash")))
        return false;
    if (!node || !isDeclaredType(scene, node->type()))
        return false;
    if (!parent)
        return true;
    // Members of an object the definitions describe, or of an element of an
    // array of such objects; an object the file itself made up is its own.
    if (parent->type() != AttrType::Object || parent->inputCount() == 0)
        return false;
    Input* array = parent->parentInput();
    return parent->info() || (array && array->type() == AttrType::Array && array->info());
}

String undeclaredInputMessage(Node* node, Input* input)
{
    // The input's path without the node's name in front.
    const String path = input->path();
    const int dot = path.find('.');
    const String name = dot >= 0 ? path.substring(static_cast<u64>(dot) + 1) : path;
    return String::format("Node '%s', input '%s': type '%s' has no input of that name; it is kept as an extra "
                          "input that nothing reads.",
                          node->name().buf(), name.buf(), node->type().buf());
}

} // namespace ox::tovra_sdk::impl
