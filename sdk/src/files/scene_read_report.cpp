// Locations and undeclared names in the messages of the scene-file readers.

#include "files/scene_read_report.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "attributes/attr_info.h"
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
    // A top-level name gets the nearest of the type's own inputs.
    const String nearest = input->parentInput() ? String() : nearestInputName(node->scene(), node, name);
    const String hint = nearest.isEmpty() ? String() : String::format(" (did you mean '%s'?)", nearest.buf());
    return String::format("Node '%s', input '%s': type '%s' has no input of that name%s; it is kept as an extra "
                          "input that nothing reads.",
                          node->name().buf(), name.buf(), node->type().buf(), hint.buf());
}

namespace {

// Letters inserted, removed or replaced to turn one text into the other;
// case does not count, a slip of the shift key is still the same word.
size_t editDistance(const std::string& a, const std::string& b)
{
    const auto same = [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    };
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The nearest of the names to what was given, when at most half of its
// letters differ; the first of equally near ones, in the names' order.
class NearestName {
public:
    explicit NearestName(std::string given) : m_given(std::move(given)) {}
    void offer(const std::string& name)
    {
        const size_t distance = editDistance(m_given, name);
        if (distance <= std::max(m_given.size(), name.size()) / 2 && (!m_found || distance < m_distance)) {
            m_nearest = name;
            m_found = true;
            m_distance = distance;
        }
    }
    // The nearest name, or "" when none is near.
    const std::string& name() const { return m_nearest; }

private:
    std::string m_given;
    std::string m_nearest;
    bool m_found = false;
    size_t m_distance = 0;
};

} // namespace

String unknownChoiceMessage(Input* input, const String& value)
{
    const std::string given = value.buf();
    std::string list;
    NearestName nearest(given);
    AttrInfo* info = input->info();
    const u64 count = info ? info->enumItemCount() : 0;
    for (u64 i = 0; i < count; ++i) {
        EnumItem* item = info->enumItem(i);
        if (!item)
            continue;
        const std::string choice = item->strValue().buf();
        list += (list.empty() ? "\"" : ", \"") + choice + "\"";
        nearest.offer(choice);
    }
    std::string message = std::string(input->path().buf()) + ": \"" + given + "\" is not one of " + list;
    message += nearest.name().empty() ? std::string(".") : "; did you mean \"" + nearest.name() + "\"?";
    return String(message.c_str());
}

String nearestTypeName(Scene* scene, const String& type)
{
    if (!scene)
        return String();
    NearestName nearest(type.buf());
    const u64 count = scene->defCount();
    for (u64 i = 0; i < count; ++i) {
        const tovra_sdk::Node def = scene->findDef(i);
        const String name = def ? def.type() : String();
        if (!name.isEmpty() && isDeclaredType(scene, name))
            nearest.offer(name.buf());
    }
    return String(nearest.name().c_str());
}

String nearestInputName(Scene* scene, Node* node, const String& name)
{
    Node* def = scene && node ? scene->lookupDef(node->type()) : nullptr;
    if (!def)
        return String();
    NearestName nearest(name.buf());
    for (u64 i = 0; i < def->inputCount(); ++i)
        if (Input* in = def->input(i); in && in->info() && !(in->nameRef() == "name"))
            nearest.offer(in->nameRef().buf());
    return String(nearest.name().c_str());
}

String unknownTypeMessage(Scene* scene, const String& name, const String& type)
{
    const String nearest = nearestTypeName(scene, type);
    const String hint = nearest.isEmpty() ? String(".") : String::format("; did you mean '%s'?", nearest.buf());
    return String::format("Node type missing for '%s': an ad hoc '%s' type will be created%s", name.buf(), type.buf(),
                          hint.buf());
}

} // namespace ox::tovra_sdk::impl
