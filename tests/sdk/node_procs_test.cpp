// Node procedures, user data and node services: procedures exported by this
// executable are found by name and bound through a node library, called with
// the per-node record, carried by copies and released on destruction; path
// nodes; the stash of the modifier pass; icons and the forwarding services.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include <ox/export.h>
#include <ox/log.h>
#include <ox/os.h>
#include <tovra_sdk/eval_ctx.h>
#include <tovra_sdk/handles.h>
#include <tovra_sdk/interfaces/ilib_info.h>

#include "attributes/input.h"
#include "graph/node.h"
#include "graph/scene.h"
#include "defs/sdk_tables.h"
#include "sdk_test_support.h"

namespace {

using namespace ox::tovra_sdk;
using ox::String;
using ox::StringVector;

// The record the test procedures keep per node.
struct Record {
    int prepared = 0;
    double gain = 0;
};

std::atomic<int> liveRecords{0};
std::atomic<int> modifyCalls{0};

} // namespace

// ---- procedures, found by name in this executable ----------------------------------
// "ptLamp": a complete set (init, prep, eval, free).
OX_C_API bool ptLampInit(interfaces::INode*, void** userData)
{
    *userData = new Record{0, 2.5};
    ++liveRecords;
    return true;
}

OX_C_API bool ptLampPrep(interfaces::INode*, void* userData)
{
    ++static_cast<Record*>(userData)->prepared;
    return true;
}

// The record arrives through the context, not through the node.
OX_C_API bool ptLampEval(EvalCtx* ctx, void* out)
{
    const auto* rec = static_cast<const Record*>(ctx->data());
    if (!rec)
        return false;
    *static_cast<double*>(out) = rec->gain * rec->prepared;
    return true;
}

// Called by the destructor of every node, also of one never initialised.
OX_C_API bool ptLampFree(interfaces::INode*, void** userData)
{
    if (!*userData)
        return true;
    delete static_cast<Record*>(*userData);
    *userData = nullptr;
    --liveRecords;
    return true;
}

// "ptHalf": prep and eval only, not complete.
OX_C_API bool ptHalfPrep(interfaces::INode*, void*) { return true; }
OX_C_API bool ptHalfEval(EvalCtx*, void*) { return true; }

// "ptBend": a modifier needs nothing but modify.
OX_C_API bool ptBendModify(interfaces::INode* modifier, interfaces::INode* target)
{
    ++modifyCalls;
    return modifier != target;
}

namespace ox::tovra_sdk {

namespace {

// A node library over this executable: procedures are looked up by the type
// name plus suffix, as a module beside a definition document would export them.
class ExeLib : public interfaces::ILibInfo {
public:
    bool open(String) override { return true; }
    String defPath() override { return "exe_lib.knd"; }
    String modulePath() override { return String(); }
    void* module() override { return m_module; }
    LibProc libInitProc() override { return nullptr; }
    LibProc libFreeProc() override { return nullptr; }
    bool resolveProcs(String) override { return true; }
    NodeInitProc initProc(String type) override { return find<NodeInitProc>(type, "Init"); }
    NodePrepProc prepProc(String type) override { return find<NodePrepProc>(type, "Prep"); }
    NodeEvalProc evalProc(String type) override { return find<NodeEvalProc>(type, "Eval"); }
    NodeModifyProc modifyProc(String type) override { return find<NodeModifyProc>(type, "Modify"); }
    NodeFreeProc freeProc(String type) override { return find<NodeFreeProc>(type, "Free"); }
    NodeChangedProc changedProc(String type) override { return find<NodeChangedProc>(type, "Changed"); }

    void incRef() override { ++m_refs; }
    void decRef() override
    {
        if (--m_refs == 0)
            delete this;
    }

private:
    ~ExeLib() override { os::dlClose(m_module); }

    template <class P>
    P find(const String& type, const char* suffix)
    {
        return reinterpret_cast<P>(os::dlSym(type + suffix, m_module));
    }

    void* m_module = os::dlOpen("");
    std::atomic<int> m_refs{0};
};

using sdk_test::LogCapture;

// A node outside any scene, released at the end of the test.
struct OwnedNode {
    OwnedNode(const char* type, const char* name, StringVector bases = StringVector())
        : node(new impl::Node(nullptr, type, name))
    {
        node->m_bases = bases;
    }
    ~OwnedNode() { node->decRef(); }
    impl::Node* operator->() const { return node; }
    impl::Node* node;
};

impl::Node* implOf(const Node& node) { return static_cast<impl::Node*>(const_cast<interfaces::INode*>(node.impl())); }

// A definition node of type bound to the executable's library.
struct BoundDef : OwnedNode {
    BoundDef(const char* type, StringVector bases = StringVector()) : OwnedNode(type, type, bases)
    {
        lib = new ExeLib;
        bound = node->bindLibrary(lib.impl());
    }
    RefersTo<interfaces::ILibInfo> lib;
    bool bound = false;
};

} // namespace

TEST(NodeProcsBind, OwnSetBaseSetOrIncomplete)
{
    struct Case {
        const char* type;
        StringVector bases;
        bool complete;
        bool init, prep, eval, modify, free;
    };
    const Case cases[] = {
        // A complete own set wins even when a base has one too.
        {"ptLamp", {"ptBend"}, true, true, true, true, false, true},
        // Incomplete: the first complete base gives all six.
        {"ptHalf", {"ptNothing", "ptLamp", "ptBend"}, true, true, true, true, false, true},
        {"ptHalf", {"ptBend", "ptLamp"}, true, false, false, false, true, false},
        // modify alone is complete.
        {"ptBend", {}, true, false, false, false, true, false},
        // No complete set anywhere: the type's own procedures, and false.
        {"ptHalf", {"ptNothing"}, false, false, true, true, false, false},
        {"ptNothing", {}, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " over " + c.bases.join(",").buf());
        BoundDef def(c.type, c.bases);
        EXPECT_EQ(def.bound, c.complete);
        EXPECT_EQ(def->hasNodeInit(), c.init);
        EXPECT_EQ(def->hasNodePrep(), c.prep);
        EXPECT_EQ(def->hasNodeEval(), c.eval);
        EXPECT_EQ(def->hasNodeModify(), c.modify);
        EXPECT_EQ(def->hasNodeFree(), c.free);
        EXPECT_EQ(def->nodeDefPath(), "exe_lib.knd");
    }
}

TEST(NodeProcsCalls, RecordFlowsFromInitThroughPrepAndEvalToFree)
{
    const int before = liveRecords;
    BoundDef def("ptLamp");
    ASSERT_TRUE(def.bound);
    OwnedNode lamp("ptLamp", "lamp1");
    lamp->m_procs = def->m_procs;

    ASSERT_TRUE(lamp->nodeInit());
    auto* rec = static_cast<Record*>(lamp->data());
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(liveRecords, before + 1);
    EXPECT_TRUE(lamp->nodePrep());
    EXPECT_TRUE(lamp->nodePrep());
    EXPECT_EQ(rec->prepared, 2);

    EvalCtx ctx;
    ctx.setData(lamp->data());
    double out = 0;
    EXPECT_TRUE(lamp->nodeEval(&ctx, &out));
    EXPECT_EQ(out, 5.0);
    // Without the record in the context the procedure's own refusal comes back.
    EvalCtx empty;
    EXPECT_FALSE(lamp->nodeEval(&empty, &out));

    EXPECT_TRUE(lamp->nodeFree());
    EXPECT_EQ(lamp->data(), nullptr);
    EXPECT_EQ(liveRecords, before);
}

TEST(NodeProcsCalls, MissingProceduresAndModify)
{
    BoundDef bend("ptBend");
    OwnedNode target("mesh", "m");
    const int calls = modifyCalls;
    EXPECT_TRUE(bend->nodeModify(target.node));
    EXPECT_FALSE(bend->nodeModify(bend.node)); // the procedure's own result
    EXPECT_EQ(modifyCalls, calls + 2);
    // A modifier has no init, prep, eval or free: the defaults answer.
    EXPECT_TRUE(bend->nodeInit());
    EXPECT_EQ(bend->data(), nullptr);
    EXPECT_TRUE(bend->nodePrep());
    double out = 0;
    EvalCtx ctx;
    EXPECT_FALSE(bend->nodeEval(&ctx, &out));
    EXPECT_TRUE(bend->nodeFree());
    // And a lamp has no modify.
    BoundDef lamp("ptLamp");
    EXPECT_FALSE(lamp->nodeModify(target.node));
}

TEST(NodeProcsCopies, DuplicateCarriesProceduresAndGivesEachCopyItsRecord)
{
    const int before = liveRecords;
    LogCapture log;
    {
        BoundDef def("ptLamp");
        impl::Node* a = def->duplicate(nullptr, "a");
        impl::Node* b = def->duplicate(nullptr, "b");
        EXPECT_EQ(liveRecords, before + 2);
        EXPECT_TRUE(a->hasNodeInit() && a->hasNodePrep() && a->hasNodeEval() && a->hasNodeFree());
        EXPECT_EQ(a->nodeDefPath(), "exe_lib.knd");
        ASSERT_NE(a->data(), nullptr);
        ASSERT_NE(b->data(), nullptr);
        EXPECT_NE(a->data(), b->data());
        // A copy of a copy gets its own record too.
        impl::Node* c = a->duplicate(nullptr, "c");
        EXPECT_NE(c->data(), a->data());
        EXPECT_EQ(liveRecords, before + 3);

        a->nodePrep();
        EXPECT_EQ(static_cast<Record*>(a->data())->prepared, 1);
        EXPECT_EQ(static_cast<Record*>(b->data())->prepared, 0);

        // Released without nodeFree: the destructor frees the record.
        a->decRef();
        b->decRef();
        c->decRef();
    }
    EXPECT_EQ(liveRecords, before);
    EXPECT_FALSE(log.mentions("MEMORY LEAK"));
}

TEST(NodeProcsCopies, SceneNodesAreInitialisedAndFreed)
{
    const int before = liveRecords;
    LogCapture log;
    {
        Scene scene;
        Node def = scene.defineNode("ptLamp");
        ASSERT_NE(def.impl(), nullptr);
        RefersTo<interfaces::ILibInfo> lib(new ExeLib);
        ASSERT_TRUE(implOf(def)->bindLibrary(lib.impl()));
        Node lamp = scene.createNode("ptLamp", "lamp");
        ASSERT_NE(lamp.impl(), nullptr);
        EXPECT_NE(implOf(lamp)->data(), nullptr);
        EXPECT_EQ(liveRecords, before + 1);
    }
    EXPECT_EQ(liveRecords, before);
    EXPECT_FALSE(log.mentions("MEMORY LEAK"));
}

// ---- path nodes -----------------------------------------------------------------

namespace {

void makePath(impl::Node* n, const char* dir, const char* file, const char* ext)
{
    n->createInput("dir", AttrType::String)->setString(dir);
    n->createInput("file", AttrType::String)->setString(file);
    n->createInput("ext", AttrType::String)->setString(ext);
}

String valueOf(impl::Node* n, const char* name)
{
    String text;
    n->findNamedInput(name, false)->asString(&text, false, nullptr);
    return text;
}

} // namespace

TEST(NodeProcsPath, AsPath)
{
    struct Case {
        const char *dir, *file, *ext, *expected;
    };
    const Case cases[] = {
        {"/tex", "wood", ".png", "/tex/wood.png"},
        {"/tex", "wood", "png", "/tex/wood.png"},
        {"", "wood", "png", "wood.png"},
        {"/tex", "", "", "/tex"},
        {"", "", ".png", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dir) + "|" + c.file + "|" + c.ext);
        OwnedNode n("path", "p");
        makePath(n.node, c.dir, c.file, c.ext);
        EXPECT_TRUE(n->isPath());
        EXPECT_EQ(n->asPath(), c.expected);
    }
}

TEST(NodeProcsPath, NotAPathNode)
{
    OwnedNode n("thing", "t");
    n->createInput("dir", AttrType::String);
    n->createInput("file", AttrType::String);
    n->createInput("ext", AttrType::Int); // wrong type
    EXPECT_FALSE(n->isPath());
    LogCapture log;
    EXPECT_EQ(n->asPath(), "");
    EXPECT_TRUE(log.has("Cannot read node 't' as a path."));
    log.clear();
    EXPECT_FALSE(n->setPath("/a", "b", "c"));
    EXPECT_FALSE(n->setPath(String("/a/b.c")));
    EXPECT_TRUE(log.messages.empty());
    EXPECT_EQ(valueOf(n.node, "dir"), "");
}

TEST(NodeProcsPath, SetPathFormsStoreAllThree)
{
    struct Case {
        const char *dir, *file, *ext;  // arguments of the three-part form
        const char* path;              // or, when set, of the one-text form
        const char *wantDir, *wantFile, *wantExt;
    };
    const Case cases[] = {
        {"/tex", "wood", "png", nullptr, "/tex", "wood", ".png"},
        {"/tex", "wood", ".png", nullptr, "/tex", "wood", ".png"},
        {"/tex", "", "", nullptr, "/tex", "", ""},
        {nullptr, nullptr, nullptr, "/tex/maps/wood.final.png", "/tex/maps", "wood.final", ".png"},
        {nullptr, nullptr, nullptr, "/tex/readme", "/tex", "readme", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path ? c.path : c.file);
        OwnedNode n("path", "p");
        makePath(n.node, "old", "old", ".old");
        const bool ok = c.path ? n->setPath(String(c.path)) : n->setPath(c.dir, c.file, c.ext);
        EXPECT_TRUE(ok);
        EXPECT_EQ(valueOf(n.node, "dir"), c.wantDir);
        EXPECT_EQ(valueOf(n.node, "file"), c.wantFile);
        EXPECT_EQ(valueOf(n.node, "ext"), c.wantExt);
    }
}

TEST(NodeProcsPath, SetPathIsOneUndoStepNamedAfterTheFile)
{
    Scene scene;
    Node def = scene.defineNode("texFile");
    makePath(implOf(def), "", "", "");
    Node tex = scene.createNode("texFile", "tex");
    ASSERT_NE(tex.impl(), nullptr);
    impl::Scene* s = static_cast<impl::Scene*>(scene.impl());
    s->enableUndo();

    ASSERT_TRUE(implOf(tex)->setPath("/maps", "wood", "png"));
    ASSERT_TRUE(implOf(tex)->setPath("/maps", "", ""));
    // Most recent first; an empty file names nothing.
    EXPECT_EQ(s->undoList().join("|"), "Tex = wood.png|Tex = ");
    ASSERT_TRUE(s->undo(1));
    EXPECT_EQ(s->redoList().join("|"), "Tex = ");
    EXPECT_EQ(implOf(tex)->asPath(), "/maps/wood.png");
    ASSERT_TRUE(s->undo(1));
    EXPECT_EQ(implOf(tex)->asPath(), "");
}

// ---- modifier pass ---------------------------------------------------------------

TEST(NodeProcsModify, StashSavesOnFirstPassAndRestoresLater)
{
    OwnedNode bend("bend", "bend1", {"node", "modifier"});
    bend->createInput("modifies", AttrType::String)->setString("Points,normals");
    OwnedNode other("bend", "bend2", {"node", "modifier"});
    other->createInput("modifies", AttrType::String)->setString("normals,uvs");
    OwnedNode notModifier("xform", "x");
    notModifier->createInput("modifies", AttrType::String)->setString("scale");

    OwnedNode mesh("mesh", "m");
    impl::Input* mods = mesh->createArray("modifiers", AttrType::Node);
    // Elements first, nodes after: a new element copies element 0.
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(mods->appendElement(), nullptr);
    u64 slot = 0;
    for (impl::Node* n : {bend.node, other.node, notModifier.node})
        ASSERT_TRUE(mods->input(slot++)->setNode(n));
    mesh->createInput("points", AttrType::Real)->setReal(1);
    mesh->createInput("normals", AttrType::Real)->setReal(2);
    mesh->createInput("scale", AttrType::Real)->setReal(3);
    impl::Input* nested = mesh->createInput("extra", AttrType::Object);
    nested->createInput("uvs", AttrType::Real)->setReal(4);

    auto real = [](impl::Input* container, const char* name) {
        double v = -1;
        container->input(String(name))->asReal(&v);
        return v;
    };
    auto pass = [&] {
        mesh->beginModify();
        mesh->stashModifiedInputs();
        mesh->endModify();
    };

    pass();
    EXPECT_TRUE(mesh->hasInput("points_stash", AttrType::Real));
    EXPECT_TRUE(mesh->hasInput("normals_stash", AttrType::Real));
    EXPECT_FALSE(mesh->hasInput("scale_stash")); // listed by a node that is no modifier
    EXPECT_FALSE(mesh->hasInput("points_stash_stash"));
    EXPECT_TRUE(nested->hasInput("uvs_stash", AttrType::Real));

    // What a modifier wrote is replaced by the saved value on the next pass.
    mesh->input(String("points"))->setReal(10);
    nested->input(String("uvs"))->setReal(40);
    pass();
    double v = 0;
    mesh->input(String("points"))->asReal(&v);
    EXPECT_EQ(v, 1.0);
    EXPECT_EQ(real(nested, "uvs"), 4.0);
    mesh->input(String("normals_stash"))->asReal(&v);
    EXPECT_EQ(v, 2.0);
}

TEST(NodeProcsModify, NoModifiersNothingHappens)
{
    OwnedNode mesh("mesh", "m");
    mesh->createInput("points", AttrType::Real);
    LogCapture log;
    mesh->stashModifiedInputs();
    EXPECT_EQ(mesh->inputCount(), 1u);
    EXPECT_TRUE(log.messages.empty());
}

// ---- services ----------------------------------------------------------------------

TEST(NodeProcsServices, IconAndNoSceneForwards)
{
    OwnedNode n("smart", "s");
    EXPECT_EQ(n->svgIcon(true), "");
    const String fallback = n->svgIcon(false);
    EXPECT_EQ(fallback, impl::defaultSvgIcon());
    EXPECT_TRUE(fallback.contains("<svg", false));
    n->m_icon = "<svg id=own/>";
    EXPECT_EQ(n->svgIcon(true), "<svg id=own/>");
    EXPECT_EQ(n->svgIcon(false), "<svg id=own/>");

    EXPECT_EQ(n->convertTo("other"), nullptr);
    EXPECT_EQ(n->clone(true), nullptr);
}

} // namespace ox::tovra_sdk
