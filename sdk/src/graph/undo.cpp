// UndoStack and UndoGroup: grouping, merging, limits, undo and redo.

#include "graph/undo.h"

#include "graph/scene.h"
#include "graph/undo_actions.h"

namespace ox::tovra_sdk::impl {

namespace {

// Each group's destructor deletes its actions, so this frees the whole history in the list.
// Clearing afterwards drops the dangling pointers; `current` may point into the list, and the
// caller has to reset it.
void deleteGroups(ds::Vector<UndoGroup*>& groups)
{
    for (UndoGroup* g : groups)
        delete g;
    groups.clear();
}

} // namespace

// --- UndoGroup --------------------------------------------------------------

UndoGroup::~UndoGroup()
{
    for (Action* a : actions)
        delete a;
}

void UndoGroup::setTexts(const String& redo, const String& undo)
{
    if (!redo.isEmpty())
        redoText = redo;
    if (!undo.isEmpty())
        undoText = undo;
}

void UndoGroup::addAction(Action* action, const String& redo, const String& undo)
{
    // Only the last action is asked, so setting A, A, B, A leaves three actions: merging across B
    // would change the order of replay.
    if (!actions.empty() && actions.back()->absorb(action)) {
        // The merged action spans from the first value to the latest: the undo
        // text (the value before the first change) stays.
        if (!redo.isEmpty())
            redoText = redo;
        delete action;
        return;
    }
    setTexts(redo, undo);
    actions.push_back(action);
}

// --- UndoStack --------------------------------------------------------------

UndoStack::UndoStack(Scene* o) : owner(o) {}

UndoStack::~UndoStack()
{
    owner = nullptr;
    current = nullptr;
    deleteGroups(undoGroups);
    deleteGroups(redoGroups);
}

bool UndoStack::canRecord() const
{
    // Undo and redo cause changes that come back through the recorders; `busy` turns those away. A
    // negative limit still records, only 0 refuses.
    return enabled.load() == 1 && busy.load() == 0 && limit != 0;
}

void UndoStack::pushAction(Action* action, const String& redoText, const String& undoText)
{
    if (!action)
        return;
    if (!canRecord()) {
        // Ownership passed in with the call, so a refused action has to be freed here.
        delete action;
        return;
    }
    // A new change voids whatever could have been redone.
    deleteGroups(redoGroups);

    // pushGroup already put this group in undoGroups, so only its actions grow.
    if (current) {
        current->addAction(action, redoText, undoText);
        return;
    }
    auto* group = new UndoGroup();
    group->addAction(action, redoText, undoText);
    undoGroups.push_back(group);
}

i32 UndoStack::pushGroup()
{
    if (enabled.load() == 0 || busy.load() == 1)
        return depth.load();
    // fetch_add returns the old depth. Only the step from 0 to 1 opens a group; nested pushes
    // share it.
    const i32 now = depth.fetch_add(1) + 1;
    if (now == 1) {
        current = new UndoGroup();
        undoGroups.push_back(current);
    }
    return now;
}

i32 UndoStack::popGroup(const String& redoText, const String& undoText)
{
    if (enabled.load() == 0 || busy.load() == 1)
        return depth.load();
    const i32 before = depth.fetch_sub(1);
    if (before <= 0) {
        // An unmatched pop: stay at 0 rather than open a negative depth that
        // would swallow the next push's group.
        depth.fetch_add(1);
        return depth.load();
    }
    if (before == 1) {
        // May be null even at the outermost pop: undo, setLimit and clear all forget an open group
        // they take away.
        if (current) {
            if (!current->actions.empty()) {
                current->setTexts(redoText, undoText);
            } else {
                // Nothing recorded (or limit 0): the group leaves no trace.
                const i64 at = undoGroups.find(current);
                if (at >= 0)
                    undoGroups.erase_at(static_cast<u64>(at));
                delete current;
            }
        }
        current = nullptr;
    }
    return before - 1;
}

bool UndoStack::undo(u64 n)
{
    if (undoGroups.empty() || !owner)
        return false;
    Scene& scene = *owner;
    scene.pushEventGroup();
    busy.store(1);
    u64 done = 0;
    while (!undoGroups.empty()) {
        UndoGroup* g = undoGroups.back();
        undoGroups.pop_back();
        // Otherwise later changes would be added to a group that now waits in the redo list.
        if (g == current)
            current = nullptr;
        redoGroups.push_back(g);
        // Newest first, since a later change may build on an earlier one. With three actions i
        // runs 2, 1, 0; with none the body is skipped.
        for (u64 i = g->actions.size(); i-- > 0;)
            g->actions[i]->undo(scene);
        // `done` is at least 1 here, so n = 0 never matches and the loop empties the list.
        if (++done == n)
            break;
    }
    busy.store(0);
    scene.popEventGroup();
    return true;
}

bool UndoStack::redo(u64 n)
{
    if (redoGroups.empty() || !owner)
        return false;
    Scene& scene = *owner;
    scene.pushEventGroup();
    busy.store(1);
    u64 done = 0;
    while (!redoGroups.empty()) {
        UndoGroup* g = redoGroups.back();
        redoGroups.pop_back();
        // Pushed directly, because pushAction would delete the remaining redo groups.
        undoGroups.push_back(g);
        for (Action* a : g->actions)
            a->redo(scene);
        if (++done == n)
            break;
    }
    busy.store(0);
    scene.popEventGroup();
    return true;
}

void UndoStack::setLimit(i64 n)
{
    limit = n;
    if (n < 0)
        return;
    // The oldest go first: five groups with n = 2 lose the three at the front. The redo list is
    // not trimmed.
    while (undoGroups.size() > static_cast<u64>(n)) {
        UndoGroup* g = undoGroups.extract(0);
        if (g == current)
            current = nullptr;
        delete g;
    }
}

void UndoStack::clear()
{
    current = nullptr;
    deleteGroups(undoGroups);
    deleteGroups(redoGroups);
}

} // namespace ox::tovra_sdk::impl
