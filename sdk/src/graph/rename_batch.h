#pragma once
// impl::RenameBatch: nodes named while a batch is open keep referring to each
// other.
//
// While the outermost batch is open the scene's renames map records, for every
// node whose name had to change, the name asked for and the name given, and
// name lookups go through it. Copies take their node values and connections
// from their sources by name, so a copy made inside a batch refers to the
// copies made before it in the same batch. The outermost batch also brackets
// everything in one event group and one undo group; nested batches do nothing,
// so the whole batch is one undo step.

#include <ox/string.h>

namespace ox::tovra_sdk::impl {

class Scene;

class RenameBatch {
public:
    // Opens the batch on scene (null: an inert batch). doText and undoText
    // describe the undo group the outermost batch closes.
    RenameBatch(Scene* scene, const String& doText, const String& undoText);
    // Closes the batch when close has not been called yet.
    ~RenameBatch();

    RenameBatch(const RenameBatch&) = delete;
    RenameBatch& operator=(const RenameBatch&) = delete;

    // Closes the batch now; later calls (and the destructor) do nothing.
    void close();
    // True when this batch opened the scene's renaming (it was not nested).
    bool outermost() const { return m_outermost; }

private:
    Scene* m_scene;
    bool m_outermost;
    bool m_open;
    String m_doText;
    String m_undoText;
};

} // namespace ox::tovra_sdk::impl
