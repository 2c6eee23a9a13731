// Array and object inputs: child creation and lookup, appending, removal and
// clearing (children leave disconnected), meta objects, the stash copy, reset
// and cloning.

#include <gtest/gtest.h>

#include "attributes/attr_info.h"
#include "input_test_support.h"

using namespace input_test;

namespace {

// Serves as the eval procedure of a source node. It writes a double through the untyped pointer,
// so it fits only an output of type Real.
bool evalReal(EvalCtx*, void* out)
{
    *static_cast<double*>(out) = 1.0;
    return true;
}

// An object array "items" whose elements have a Real member "w" (default 0.5)
// and a String member "tag" (default "none").
impl::Input* makeObjectArray(impl::Node* n)
{
    impl::Input* items = n->createArray("items", AttrType::Object);
    // The members go on element 0 because later appends clone that element. Callers therefore get
    // an array that already has one element, and their counts start at 1.
    impl::Input* e0 = items->appendElement();
    impl::Input* w = e0->createInput("w", AttrType::Real);
    w->setDefaultReal(0.5);
    impl::Input* tag = e0->createInput("tag", AttrType::String);
    tag->setDefaultString("none");
    return items;
}

} // namespace

TEST(InputArray, AppendingMakesZeroFirstElementThenClonesOfElementZero)
{
    SceneFixture f;
    impl::Node* n = f.node("n");
    impl::Input* reals = n->createArray("reals", AttrType::Real);
    reals->setDefaultReal(4.0);
    // Creating the array may have left events behind; clearing them lets the comparison below
    // cover the append alone.
    f.events.events.clear();
    impl::Input* e0 = reals->appendElement();
    ASSERT_NE(e0, nullptr);
    EXPECT_STREQ(e0->nameRef().buf(), "[0]");
    EXPECT_EQ(e0->valueType(), AttrType::Real);
    EXPECT_EQ(e0->valueRef().payload.r, 0.0); // zero, not the default
    EXPECT_EQ(f.events.events, std::vector<std::string>{"added n.reals[0]"});

    impl::Input* items = makeObjectArray(n);
    impl::Input* first = items->input(u64(0));
    // Element 0 gets values that differ from its defaults, so the checks below can tell a copy of
    // its members from a copy of its values: the clone must read 0.5 and "none", not 9.0 and "x".
    first->input("w")->setReal(9.0);
    first->input("tag")->setString("x");
    impl::Input* last = nullptr;
    for (int i = 0; i < 3; ++i)
        last = items->appendElement();
    EXPECT_EQ(items->inputCount(), 4u);
    EXPECT_STREQ(last->pathRef().buf(), "n.items[3]");
    ASSERT_EQ(last->inputCount(), 2u);
    double w = 0;
    last->input("w")->asReal(&w);
    EXPECT_EQ(w, 0.5); // members of the new element hold their defaults
    String tag;
    last->input("tag")->asString(&tag);
    EXPECT_STREQ(tag.buf(), "none");
    EXPECT_STREQ(last->input("w")->pathRef().buf(), "n.items[3].w");

    LogCapture log;
    // Appending to a plain Real gives null and a logged message, so a caller has to check the
    // result before using it.
    EXPECT_EQ(n->createInput("r", AttrType::Real)->appendElement(), nullptr);
    EXPECT_TRUE(log.has("Cannot append to (non-array) Real 'r'."));
}

TEST(InputArray, RemovalRenamesElementsAndTheirMembers)
{
    SceneFixture f;
    impl::Node* n = f.node("n");
    impl::Input* items = makeObjectArray(n);
    items->appendElement();
    // With the element from makeObjectArray this is the third one, named [2] until the removal
    // below.
    impl::Input* e2 = items->appendElement();
    f.events.events.clear();
    // Taking out index 1 moves the last element from [2] to [1]. The element object stays the
    // same, so the pointer remains usable, while its name, its path and the paths of its members
    // follow the new index.
    ASSERT_TRUE(items->removeInput(u64(1)));
    EXPECT_EQ(items->inputCount(), 2u);
    EXPECT_STREQ(e2->nameRef().buf(), "[1]");
    EXPECT_STREQ(e2->pathRef().buf(), "n.items[1]");
    EXPECT_STREQ(e2->input("w")->pathRef().buf(), "n.items[1].w");
    // The removal is the only event: the renaming of the element that moved down is not reported.
    // The path in the event is the one the removed element had before it left.
    EXPECT_EQ(f.events.events, std::vector<std::string>{"removed n.items[1]"});

    // An unknown name is refused without changing the array. Two elements are left at this point,
    // so two removals from the end succeed and the third finds the array empty and returns false.
    EXPECT_FALSE(items->removeInput(String("nothing")));
    EXPECT_TRUE(items->removeLastInput());
    EXPECT_TRUE(items->removeLastInput());
    EXPECT_FALSE(items->removeLastInput());

    LogCapture log;
    EXPECT_FALSE(n->createInput("r", AttrType::Real)->removeInput(String("x")));
    EXPECT_TRUE(log.has("Cannot remove 'x' from (non-array, non-object) Real 'r'."));
}

TEST(InputObject, MembersAreFoundExactlyFirstThenIgnoringCase)
{
    Nodes nodes;
    impl::Node* n = nodes.make("n");
    impl::Input* obj = n->createInput("obj", AttrType::Object);
    impl::Input* lower = obj->createInput("color", AttrType::Rgba);
    // No member is spelled "Color" yet, so the lookup falls back to ignoring case and finds
    // "color".
    EXPECT_EQ(obj->input(String("Color")), lower);
    // Asked for with the same type, the existing member counts ...
    EXPECT_EQ(obj->createInput("Color", AttrType::Rgba), lower);
    // ... with another type a second member is made, reachable by its exact name.
    impl::Input* upper = obj->createInput("Color", AttrType::Real);
    // From here two members differ only in case, and the exact spelling decides which one a lookup
    // returns.
    EXPECT_NE(upper, lower);
    EXPECT_EQ(obj->input(String("Color")), upper);
    EXPECT_EQ(obj->input(String("color")), lower);
    // "COLOR" matches neither member exactly, so the search ignoring case settles on the Rgba
    // member, which was made first. The Real member is not considered, which is why the same name
    // asked for as Real gives false.
    EXPECT_TRUE(obj->hasInput(String("COLOR"), AttrType::Rgba));
    EXPECT_FALSE(obj->hasInput(String("COLOR"), AttrType::Real));
    // Index 1 is the Real member, and asking with type Null still succeeds: here Null places no
    // demand on the type.
    EXPECT_TRUE(obj->hasInput(u64(1), AttrType::Null));
}

TEST(InputObject, CreationReturnsSameTypedMemberAndChecksNames)
{
    SceneFixture f;
    impl::Node* n = f.node("n");
    impl::Input* obj = n->createInput("obj", AttrType::Object);
    impl::Input* x = obj->createInput("x", AttrType::Real);
    f.events.events.clear();
    // Asking again with the same name and type hands back the existing member and raises no event,
    // so repeated creation is harmless.
    EXPECT_EQ(obj->createInput("x", AttrType::Real), x);
    EXPECT_TRUE(f.events.events.empty());
    // A different type under the very same name adds a second member. Lookup by that name keeps
    // returning the first, so the new one has to be reached through the returned pointer or its
    // index.
    impl::Input* x2 = obj->createInput("x", AttrType::Vec3);
    EXPECT_NE(x2, x);
    EXPECT_EQ(obj->inputCount(), 2u);
    EXPECT_EQ(obj->input(String("x")), x);

    {
        LogCapture log;
        // Null is the exception to the rule above: it adds no second member but returns the
        // existing one and logs a message. An array asked for again with another element type
        // behaves the same way and keeps its original type.
        EXPECT_EQ(obj->createInput("x", AttrType::Null), x);
        EXPECT_TRUE(log.has("Cannot re-create Real input n.obj.x as Null."));
        impl::Input* arr = obj->createArray("list", AttrType::Real);
        EXPECT_EQ(obj->createArray("list", AttrType::Int), arr);
        EXPECT_TRUE(log.has("Cannot re-create Real[] input n.obj.list as Int[]."));
    }
    {
        LogCapture log;
        // A name that starts with a digit is refused with null, while the bracketed form used for
        // array elements is accepted, even on an object.
        EXPECT_EQ(obj->createInput("1abc", AttrType::Real), nullptr);
        EXPECT_TRUE(log.has("Cannot create illegally-named Input '1abc' at n.obj."));
        EXPECT_NE(obj->createInput("[5]", AttrType::Real), nullptr);
    }
    {
        LogCapture log;
        impl::Input* r = n->createInput("r", AttrType::Real);
        // Only objects can take named children; on a Real both creation calls return null, each
        // with its own message.
        EXPECT_EQ(r->createInput("y", AttrType::Int), nullptr);
        EXPECT_TRUE(log.has("Cannot create Int 'y' in (non-object) Real 'r'."));
        EXPECT_EQ(r->createArray("y", AttrType::Int), nullptr);
        EXPECT_TRUE(log.has("Cannot create array<Int> 'y' in (non-object) Real 'r'."));
    }
}

TEST(InputObject, AdHocMembersAndIndexLookups)
{
    Nodes nodes;
    impl::Node* n = nodes.make("n");
    impl::Input* obj = n->createInput("obj", AttrType::Object);
    {
        LogCapture log;
        // Looking up a missing name through a non-const pointer changes the object: it adds a
        // member of type Null and logs that. Code that only wants to know whether a member exists
        // should use the const lookup or hasInput().
        impl::Input* adHoc = obj->input(String("extra"));
        ASSERT_NE(adHoc, nullptr);
        EXPECT_EQ(adHoc->valueType(), AttrType::Null);
        EXPECT_TRUE(log.has("Creating ad hoc input 'extra'."));
        // The const lookup only finds.
        const impl::Input* cobj = obj;
        EXPECT_EQ(cobj->input(String("missing")), nullptr);
    }
    impl::Input* list = n->createArray("list", AttrType::Real);
    for (int i = 0; i < 3; ++i)
        list->appendElement();
    {
        LogCapture log;
        // The array holds indices 0 to 2, so 7 gives null and a message that states the count.
        EXPECT_EQ(list->input(u64(7)), nullptr);
        EXPECT_TRUE(log.has("Index 7 out of range for Array 'list' (count=3)."));
    }
    {
        LogCapture log;
        // The largest u64 also gives null but logs nothing, unlike other indices out of range. The
        // log must be checked here, before the lookups on the Real input below add messages to it.
        EXPECT_EQ(list->input(~u64(0)), nullptr);
        EXPECT_TRUE(log.messages.empty());
        impl::Input* r = n->createInput("r", AttrType::Real);
        EXPECT_EQ(r->input(u64(0)), nullptr);
        EXPECT_TRUE(log.has("Cannot retrieve index 0 from (non-array, non-object) Real 'r'."));
        // A failed lookup by name on a Real logs twice: first that nothing can be retrieved, then
        // that the ad hoc member of type Null cannot be created either.
        EXPECT_EQ(r->input(String("q")), nullptr);
        EXPECT_TRUE(log.has("Cannot retrieve 'q' from (non-array, non-object) Real 'r'."));
        EXPECT_TRUE(log.has("Cannot create Null 'q' in (non-object) Real 'r'."));
    }
    // A node-valued input looks into the node it holds.
    impl::Node* other = nodes.make("other");
    impl::Input* size = other->createInput("size", AttrType::Real);
    impl::Input* link = n->createInput("link", AttrType::Node);
    ASSERT_TRUE(link->setNode(other));
    // Lookups by name and by index pass through to the inputs of the held node, but inputCount()
    // reports only the link's own children. A loop bounded by that count would therefore not visit
    // the node's inputs.
    EXPECT_EQ(link->input(String("size")), size);
    EXPECT_EQ(link->input(u64(0)), size);
    EXPECT_EQ(link->inputCount(), 0u);
}

TEST(InputArray, ClearingKeepsOneDefaultedObjectElement)
{
    Nodes nodes;
    impl::Node* n = nodes.make("n");
    impl::Input* items = makeObjectArray(n);
    // A value other than the default in element 0 shows that clearing resets the element it keeps:
    // w must go from 3.0 back to 0.5. Keeping that element also keeps the member layout that later
    // appends clone.
    items->input(u64(0))->input("w")->setReal(3.0);
    items->appendElement();
    items->appendElement();
    EXPECT_TRUE(items->clearInputs());
    ASSERT_EQ(items->inputCount(), 1u);
    double w = 0;
    items->input(u64(0))->input("w")->asReal(&w);
    EXPECT_EQ(w, 0.5);

    // Clearing does not invent an element: an object array that never had one stays at zero, and
    // the call still succeeds.
    impl::Input* empty = n->createArray("empty", AttrType::Object);
    EXPECT_TRUE(empty->clearInputs());
    EXPECT_EQ(empty->inputCount(), 0u);

    // Elements of a Real array carry no members worth keeping, so clearing takes the count from 2
    // to 0.
    impl::Input* reals = n->createArray("reals", AttrType::Real);
    reals->appendElement();
    reals->appendElement();
    EXPECT_TRUE(reals->clearInputs());
    EXPECT_EQ(reals->inputCount(), 0u);

    LogCapture log;
    EXPECT_FALSE(n->createInput("r", AttrType::Real)->clearInputs());
    EXPECT_TRUE(log.has("Cannot clear (non-array, non-object) Real 'r'."));
}

// A child that leaves its container must not stay connected: the output would
// keep an input whose parent (and node) may already be gone.
TEST(InputArray, ChildrenLeaveTheirContainerDisconnected)
{
    const i64 before = impl::Input::instanceCount();
    Nodes nodes;
    impl::Node* src = nodes.make("src");
    src->m_procs.eval = evalReal;
    impl::Output* out = src->createOutput("out", AttrType::Real);
    impl::Node* n = nodes.make("n");
    // Taken once both nodes exist and before the first list is made. Each case must bring the
    // count back to this number, which shows that the removed inputs were really destroyed and not
    // just detached.
    const i64 base = impl::Input::instanceCount();

    struct Case {
        const char* what;
        void (*leave)(impl::Input* list);
    } cases[] = {
        {"removeInput", [](impl::Input* list) { list->removeInput(u64(1)); }},
        {"clearInputs", [](impl::Input* list) { list->clearInputs(); }},
        {"resetToDefault", [](impl::Input* list) { list->resetToDefault(); }},
        {"removeInput of the array",
         [](impl::Input* list) { list->ownerNode()->removeInput(list->nameRef()); }},
    };
    // The last case removes the array itself, so list must not be used once leave has run; the
    // checks after it go through the output and the node.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        impl::Input* list = n->createArray("list", AttrType::Real);
        list->appendElement();
        impl::Input* e1 = list->appendElement();
        // Element 1 is the connected one because every case drops it, whether by its index, with
        // the other elements or together with the array.
        ASSERT_TRUE(e1->connect(out));
        c.leave(list);
        EXPECT_FALSE(out->connected());
        // In the last case the array is already gone, so the result of this call is deliberately
        // not checked.
        n->removeInput(String("list"));
        EXPECT_EQ(impl::Input::instanceCount(), base);
    }

    // An object member connected inside an element removed from its array.
    impl::Input* items = n->createArray("items", AttrType::Object);
    // The member is made on element 0, and the next append clones it into element 1. The
    // connection then sits one level below the element being removed, so removal has to disconnect
    // members as well as the element.
    items->appendElement()->createInput("w", AttrType::Real);
    impl::Input* member = items->appendElement()->input("w");
    ASSERT_TRUE(member->connect(out));
    ASSERT_TRUE(items->removeInput(u64(1)));
    EXPECT_FALSE(out->connected());
    n->removeInput(String("items"));
    EXPECT_EQ(impl::Input::instanceCount(), base);
    EXPECT_GE(base, before);
}

TEST(InputArray, RemovedInputsForgetTheirNode)
{
    // Held past their removal, an element, its member and a top-level array
    // must not lead back to the node, which may die before them.
    SceneFixture f;
    impl::Node* n = f.node("n");
    impl::Input* items = n->createArray("items", AttrType::Object);
    items->appendElement()->createInput("w", AttrType::Real);
    impl::Input* element = items->appendElement();
    impl::Input* member = element->input("w");
    // This extra reference keeps the element alive after the array lets go of it. The member has
    // no reference of its own here and is usable only as long as its element lives.
    element->incRef();
    ASSERT_TRUE(items->removeInput(u64(1)));
    EXPECT_EQ(element->node(), nullptr);
    EXPECT_EQ(member->node(), nullptr);
    EXPECT_EQ(element->parent(), nullptr);
    items->incRef();
    ASSERT_TRUE(n->removeInput(String("items")));
    EXPECT_EQ(items->node(), nullptr);
    // The element still inside the removed array has to forget the node too, not just the array at
    // the top.
    EXPECT_EQ(items->input(u64(0))->node(), nullptr);
    // Edits of the orphans reach no node.
    EXPECT_TRUE(member->setReal(2.0));
    // These two calls return the references taken above; the array, the element and the member
    // must not be touched afterwards.
    items->decRef();
    element->decRef();
}

TEST(InputMeta, ElementsShareTheArraysMetaObject)
{
    Nodes nodes;
    impl::Node* n = nodes.make("n");
    impl::Input* ramp = n->createArray("ramp", AttrType::Real);
    impl::Input* e0 = ramp->appendElement();
    ramp->appendElement();
    impl::Input* e2 = ramp->appendElement();
    // Asked for through element 2, the meta input lands under the array's name with no index in
    // its path. That is why element 0 gets the same pointer back.
    impl::Input* min = e2->meta("min", AttrType::Real);
    ASSERT_NE(min, nullptr);
    EXPECT_STREQ(min->pathRef().buf(), "n._meta.ramp.min");
    EXPECT_TRUE(min->isMeta());
    EXPECT_EQ(e0->meta("min", AttrType::Real), min);
    EXPECT_STREQ(e0->meta()->pathRef().buf(), "n._meta.ramp");

    impl::Input* obj = n->createInput("obj", AttrType::Object);
    impl::Input* member = obj->createInput("m", AttrType::Real);
    // Object members do not share in this way: the path of the member's meta input includes both
    // the object and the member.
    EXPECT_STREQ(member->meta("hint", AttrType::String)->pathRef().buf(), "n._meta.obj.m.hint");

    // An input without a node or parent has nowhere to keep meta inputs, so meta() returns null.
    // The test owns this input and releases it itself.
    auto* loose = new impl::Input(nullptr, nullptr, "x", AttrType::Real);
    EXPECT_EQ(loose->meta(), nullptr);
    loose->decRef();
}

TEST(InputStash, FirstStashCopiesLaterStashesRestore)
{
    Nodes nodes;
    impl::Node* n = nodes.make("n");
    impl::Input* points = n->createInput("points", AttrType::Buffer);
    const float first[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(points->setBuffer(BufRef(first, DataType::Vec3f, 2)));
    // The first stash makes a sibling input on the node, named after this one with "_stash" added,
    // and copies the buffer there. Two Vec3f make six floats, so index 5 below reads the last one.
    ASSERT_TRUE(points->stash());
    ASSERT_TRUE(n->hasInput(String("points_stash"), AttrType::Buffer));
    BufRef stashed;
    ASSERT_TRUE(n->input(String("points_stash"))->asBuffer(&stashed));
    EXPECT_EQ(stashed.count, 2u);
    EXPECT_EQ(static_cast<const float*>(stashed.ptr)[5], 6.0f);

    // A modifier changes the buffer; the next stash puts the first one back.
    const float changed[3] = {9, 9, 9};
    n->beginModify();
    ASSERT_TRUE(points->setBuffer(BufRef(changed, DataType::Vec3f, 1)));
    // The sibling exists by now, so the copy runs the other way: the count returns from 1 to 2 and
    // the first float from 9 to 1.
    ASSERT_TRUE(points->stash());
    n->endModify();
    BufRef now;
    ASSERT_TRUE(points->asBuffer(&now));
    EXPECT_EQ(now.count, 2u);
    EXPECT_EQ(static_cast<const float*>(now.ptr)[0], 1.0f);

    auto* loose = new impl::Input(nullptr, nullptr, "x", AttrType::Real);
    // Without a node there is no place for the sibling, and stash() reports failure.
    EXPECT_FALSE(loose->stash());
    loose->decRef();
}

TEST(InputReset, ResetGivesDefaultsAndDropsTheConnection)
{
    Nodes nodes;
    impl::Node* src = nodes.make("src");
    src->m_procs.eval = evalReal;
    impl::Output* out = src->createOutput("out", AttrType::Real);
    impl::Node* n = nodes.make("n");
    impl::Input* r = n->createInput("r", AttrType::Real);
    r->setDefaultReal(0.25);
    r->setReal(3.0);
    // The input now has both a value of its own, 3.0, and a connection, so the reset has to undo
    // two things to end at 0.25.
    ASSERT_TRUE(r->connect(out));
    impl::Input* obj = n->createInput("obj", AttrType::Object);
    impl::Input* v = obj->createInput("v", AttrType::Vec3);
    v->setDefaultVec3(math::VecT<3, double>(1, 2, 3));

    r->resetToDefault();
    // Resetting an object reaches its members and leaves them in place: v is read below through
    // the pointer taken earlier, and its third component holds the default 3.
    obj->resetToDefault();
    EXPECT_FALSE(r->connected());
    EXPECT_EQ(r->valueRef().payload.r, 0.25);
    EXPECT_EQ(v->valueRef().payload.d[2], 3.0);
}

TEST(InputClone, CopiesAreDeepAndNodeReferencesResolveByName)
{
    Scene a;
    a.defineNode("thing");
    impl::Node* na = implOf(a.createNode("thing", "na", ""));
    impl::Node* target = implOf(a.createNode("thing", "target", ""));
    impl::Input* link = na->createInput("link", AttrType::Node);
    ASSERT_TRUE(link->setNode(target));
    impl::Input* obj = na->createInput("obj", AttrType::Object);
    obj->createInput("s", AttrType::String)->setString("text");

    Scene b;
    b.defineNode("thing");
    impl::Node* nb = implOf(b.createNode("thing", "nb", ""));

    // The clone is made for a node in the other scene and gets no parent, so its path starts at
    // nb. The caller holds the reference and must release it.
    impl::Input* objCopy = obj->clone(nb, nullptr);
    String s;
    objCopy->input("s")->asString(&s);
    EXPECT_STREQ(s.buf(), "text");
    EXPECT_STREQ(objCopy->input("s")->pathRef().buf(), "nb.obj.s");
    // Equal text behind different pointers shows that the string was copied, so neither input
    // depends on the other's storage.
    EXPECT_NE(objCopy->input("s")->valueRef().payload.str, obj->input("s")->valueRef().payload.str);
    objCopy->decRef();

    {
        LogCapture log;
        // Scene b has no node called "target" yet. The clone is still returned, but it holds a
        // null node and a message is logged, so callers must expect an empty reference.
        impl::Input* linkCopy = link->clone(nb, nullptr);
        EXPECT_EQ(linkCopy->valueRef().payload.node, nullptr);
        EXPECT_TRUE(log.has("Failed to find node 'target' in cloned scene."));
        linkCopy->decRef();
    }
    b.createNode("thing", "target", "");
    impl::Input* linkCopy = link->clone(nb, nullptr);
    ASSERT_NE(linkCopy->valueRef().payload.node, nullptr);
    EXPECT_STREQ(linkCopy->valueRef().payload.node->name().buf(), "target");
    // The name matches but the object does not: the reference now leads to the node in scene b,
    // never back into scene a.
    EXPECT_NE(linkCopy->valueRef().payload.node, static_cast<interfaces::INode*>(target));
    linkCopy->decRef();
}
