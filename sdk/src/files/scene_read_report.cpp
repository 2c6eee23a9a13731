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
    return String::format("Node '%s', input '%s': type '%s' has no input of that name; it is kept as an extra "
                          "input that nothing reads.",
                          node->name().buf(), name.buf(), node->type().buf());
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

} // namespace

String unknownChoiceMessage(Input* input, const String& value)
{
    const std::string given = value.buf();
    std::string list;
    std::string nearest;
    bool hasNearest = false;
    size_t nearestDistance = 0;
    AttrInfo* info = input->info();
    const u64 count = info ? info->enumItemCount() : 0;
    for (u64 i = 0; i < count; ++i) {
        EnumItem* item = info->enumItem(i);
        if (!item)
            continue;
        const std::string choice = item->strValue().buf();
        list += (list.empty() ? "\"" : ", \"") + choice + "\"";
        const size_t distance = editDistance(given, choice);
        // The first of equally near choices, in the definition's order.
        if (distance <= std::max(given.size(), choice.size()) / 2 && (!hasNearest || distance < nearestDistance)) {
            nearest = choice;
            hasNearest = true;
            nearestDistance = distance;
        }
    }
    std::string message = std::string(input->path().buf()) + ": \"" + given + "\" is not one of " + list;
    message += !hasNearest ? std::string(".") : "; did you mean \"" + nearest + "\"?";
    return String(message.c_str());
}

} // namespace ox::tovra_sdk::impl
