#pragma once
// The undo history of a scene.
//
// Every scene owns one UndoStack. While recording is enabled, the scene's change
// notifiers hand each change to one of the four recorders, which build an Action
// (undo_actions.h) with a redo text and an undo text and pass it to pushAction.
// Actions are gathered into UndoGroups: one group per outermost
// pushGroup/popGroup pair, or a group of one action for a change made outside
// any group. Undo and redo move whole groups between the two lists and run
// their actions with recording suspended (`busy`), so the changes they cause
// reach observers but are not recorded again.

#include <atomic>

#include <ox/ds/vector.h>
#include <ox/string.h>
#include <ox/types.h>

namespace ox::tovra_sdk::impl {

class Scene;
class Node;
class Input;
class Output;
class Action;
struct Value;

class UndoGroup {
public:
    UndoGroup() = default;
    UndoGroup(const String& redo, const String& undo) : redoText(redo), undoText(undo) {}
    // Owns its actions.
    ~UndoGroup();
    UndoGroup(const UndoGroup&) = delete;
    UndoGroup& operator=(const UndoGroup&) = delete;

    // Each text replaces the group's only when it is not empty, so an outer
    // batch's description is not wiped by an inner change without one.
    void setTexts(const String& redo, const String& undo);
    // Appends action (taking ownership), or lets the last action absorb it.
    void addAction(Action* action, const String& redo, const String& undo);

    String redoText;
    String undoText;
    ds::Vector<Action*> actions;
};

class UndoStack {
public:
    explicit UndoStack(Scene* owner);
    ~UndoStack();
    UndoStack(const UndoStack&) = delete;
    UndoStack& operator=(const UndoStack&) = delete;

    // Takes ownership of action: kept in the current group or a new one, or
    // deleted at once when recording is not possible.
    void pushAction(Action* action, const String& redoText, const String& undoText);

    // The recorders: each builds its action only when recording is possible.
    void recordNodeAdded(Node* node);
    // node has already left the scene's lists but is whole.
    void recordNodeRemoved(Node* node);
    // input already holds its new value; previous is the value before it.
    void recordAttrChange(Input* input, const Value& previous);
    // current / previous may be null (disconnected / was not connected).
    void recordConnect(Input* input, Output* current, Output* previous);

    // Open / close an undo group; both return the depth afterwards (unchanged
    // while recording is off or an undo/redo runs).
    i32 pushGroup();
    i32 popGroup(const String& redoText, const String& undoText);

    // Undo / redo n groups (0: all); false when there is nothing to do.
    bool undo(u64 n);
    bool redo(u64 n);

    // Keeps at most n undo groups (the newest); negative: unlimited.
    void setLimit(i64 n);

    // Deletes every undo group, then every redo group.
    void clear();

    // Whether a recorder would record right now: enabled, not busy, limit not 0.
    bool canRecord() const;

    Scene* owner;
    std::atomic<i32> enabled{0};
    std::atomic<i32> busy{0};
    i64 limit = -1;
    std::atomic<i32> depth{0};
    UndoGroup* current = nullptr;
    ds::Vector<UndoGroup*> undoGroups; // oldest first
    ds::Vector<UndoGroup*> redoGroups; // next to redo is last
};

} // namespace ox::tovra_sdk::impl
