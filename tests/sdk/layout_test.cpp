// Layout trees: the builders, the "en" label rule, paths of object-array
// elements and child access.

#include <gtest/gtest.h>

#include "attributes/attr_info.h"
#include "attributes/input.h"
#include "attributes/layout.h"
#include "graph/node.h"

namespace {

namespace math = ox::math;
using ox::BufRef;
using ox::DataType;
using ox::i32;
using ox::i64;
using ox::String;
using ox::StringVector;
using ox::u64;
using namespace ox::tovra_sdk;
using impl::Layout;
using T = AttrType;

// Holds a root the way a node does.
struct Root {
    // createRoot hands over an item with no references, so the holder has to take one and give it
    // back at the end. Releasing it without the incRef would unbalance the count.
    Root() : layout(Layout::createRoot()) { layout->incRef(); }
    ~Root() { layout->decRef(); }
    Layout* layout;
};

TEST(Layout, RootItem)
{
    Layout* raw = Layout::createRoot();
    EXPECT_EQ(raw->refCount(), 0); // the receiving node holds the only reference
    raw->incRef();
    EXPECT_EQ(raw->type(), LayoutType::Layout);
    EXPECT_TRUE(raw->isLayout());
    EXPECT_FALSE(raw->isHeader());
    EXPECT_EQ(raw->name(), "layout");
    EXPECT_TRUE(raw->path().isEmpty());
    EXPECT_TRUE(raw->expand());
    EXPECT_EQ(raw->attrType(), T::Null);
    EXPECT_EQ(raw->arrayType(), T::Null);
    EXPECT_EQ(raw->layoutCount(), 0u);
    EXPECT_EQ(raw->layout(0), nullptr);
    // The root's label is the same for a language it has no text for, and even for an empty
    // language name.
    for (const char* lang : {"en", "es", ""})
        EXPECT_EQ(raw->label(String(lang)), "Layout") << lang;
    raw->decRef();
}

TEST(Layout, HeadersAndSeparators)
{
    Root root;
    Layout::TextMap esOnly;
    esOnly.set(String("es"), String("Avanzado"));
    // The returned pointer is borrowed: the parent's list holds the reference, so the test must
    // not release it. The text map is moved in and is not used again afterwards.
    Layout* advanced = Layout::addHeader(root.layout, String("advancedSettings"), std::move(esOnly));
    Layout::TextMap withEn;
    withEn.set(String("en"), String("Main"));
    Layout* mainHeader = Layout::addHeader(root.layout, String("main"), std::move(withEn));
    Layout::TextMap emptyEn;
    emptyEn.set(String("en"), String());
    Layout* blank = Layout::addHeader(root.layout, String("extra"), std::move(emptyEn));
    // Goes under the advanced header, not the root, which is why the root still counts three items
    // below.
    Layout* line = Layout::addSeparator(advanced);

    EXPECT_TRUE(advanced->isHeader());
    EXPECT_EQ(advanced->label(String("en")), "Advanced Settings"); // title-cased name
    EXPECT_EQ(advanced->label(String("es")), "Avanzado");
    EXPECT_EQ(mainHeader->label(String("en")), "Main");
    EXPECT_EQ(blank->label(String("en")), "Extra"); // an empty "en" is replaced too

    EXPECT_TRUE(line->isSeparator());
    EXPECT_TRUE(line->name().isEmpty());
    EXPECT_TRUE(line->path().isEmpty());
    EXPECT_TRUE(line->label(String("en")).isEmpty());

    ASSERT_EQ(root.layout->layoutCount(), 3u);
    EXPECT_EQ(root.layout->layout(0), advanced);
    EXPECT_EQ(root.layout->layout(2), blank);
    EXPECT_EQ(root.layout->layout(3), nullptr);
    EXPECT_EQ(advanced->layout(0), line);
    EXPECT_EQ(advanced->refCount(), 1); // the parent's entry only

    advanced->setExpand(false);
    EXPECT_FALSE(advanced->expand());
    EXPECT_TRUE(mainHeader->expand());

    // With no parent there is nothing to hold the new item, so both builders return null.
    EXPECT_EQ(Layout::addHeader(nullptr, String("x"), Layout::TextMap()), nullptr);
    EXPECT_EQ(Layout::addSeparator(nullptr), nullptr);
}

TEST(Layout, CreateMarksEveryFirstElementAsAnyElement)
{
    // Only an index of exactly 0 becomes [*]. The [10] at the end stays, although it too ends in
    // "0]". Unlike createRoot, create returns an item that already has one reference, which the
    // caller must release.
    Layout* item = Layout::create(LayoutType::Input, String("xform"), String("n.steps[0].xform[0].m[10]"),
                                  Layout::TextMap(), T::Mat4, T::Null);
    EXPECT_EQ(item->path(), "n.steps[*].xform[*].m[10]");
    EXPECT_EQ(item->refCount(), 1);
    item->decRef();
}

TEST(Layout, InputItems)
{
    auto* node = new impl::Node(nullptr, String("geometry"), String("n"));
    impl::Input* uv = node->createInput(String("uvTransform"), T::Mat3);
    impl::Input* steps = node->createArray(String("steps"), T::Object);
    impl::Input* bare = node->createInput(String("bare"), T::Real);
    ASSERT_NE(uv, nullptr);
    ASSERT_NE(steps, nullptr);
    ASSERT_NE(bare, nullptr);
    // addInput refuses an input without an AttrInfo, so each one needs its own here. This one has
    // no label, so the item's "en" text is made from the name: "uvTransform" gives "Uv Transform".
    uv->setAttrInfo(new impl::AttrInfo(T::Mat3));
    steps->setAttrInfo(new impl::AttrInfo(T::Array));
    auto* info = new impl::AttrInfo(T::Real);
    info->setLabel(String("Brightness"), String("en"));
    bare->setAttrInfo(info);

    Root root;
    // attrType is the input's own type. arrayType stays Null unless the input is an array, as the
    // steps item below shows with Array and Object.
    Layout* uvItem = Layout::addInput(root.layout, uv);
    ASSERT_NE(uvItem, nullptr);
    EXPECT_TRUE(uvItem->isInput());
    EXPECT_EQ(uvItem->name(), "uvTransform");
    EXPECT_EQ(uvItem->path(), "n.uvTransform");
    EXPECT_EQ(uvItem->label(String("en")), "Uv Transform");
    EXPECT_EQ(uvItem->attrType(), T::Mat3);
    EXPECT_EQ(uvItem->arrayType(), T::Null);

    Layout* stepsItem = Layout::addInput(root.layout, steps);
    ASSERT_NE(stepsItem, nullptr);
    EXPECT_TRUE(stepsItem->isObjectArray());
    EXPECT_EQ(stepsItem->path(), "n.steps");
    EXPECT_EQ(stepsItem->attrType(), T::Array);
    EXPECT_EQ(stepsItem->arrayType(), T::Object);

    // The label map is copied: a later change does not reach the item.
    Layout* bareItem = Layout::addInput(root.layout, bare);
    info->setLabel(String("Glow"), String("en"));
    EXPECT_EQ(bareItem->label(String("en")), "Brightness");

    // The first element has index 0, so its input's path holds steps[0]. The item turns that into
    // steps[*] and so stands for this input in any element, not just the first.
    impl::Input* element = steps->appendElement();
    ASSERT_NE(element, nullptr);
    impl::Input* xform = element->createInput(String("xform"), T::Mat4);
    ASSERT_NE(xform, nullptr);
    xform->setAttrInfo(new impl::AttrInfo(T::Mat4));
    Layout* xformItem = Layout::addInput(stepsItem, xform);
    ASSERT_NE(xformItem, nullptr);
    EXPECT_EQ(xformItem->path(), "n.steps[*].xform");
    EXPECT_EQ(stepsItem->layoutCount(), 1u);

    // The xform item was added under the steps item, so the root keeps its three: uvTransform,
    // steps and bare.
    EXPECT_EQ(root.layout->layoutCount(), 3u);
    // The node is released here, while root lives until the end of the scope, so the layout items
    // outlast the inputs they were made from. All checks on both come before this point.
    node->decRef();
}

TEST(Layout, InputWithoutMetadataIsRefused)
{
    auto* node = new impl::Node(nullptr, String("geometry"), String("n"));
    // Has no AttrInfo set, in contrast to the inputs of the test above. A refusal returns null and
    // adds nothing to the parent, and a null input is handled the same way.
    impl::Input* plain = node->createInput(String("plain"), T::Real);
    Root root;
    EXPECT_EQ(Layout::addInput(root.layout, plain), nullptr);
    EXPECT_EQ(Layout::addInput(root.layout, nullptr), nullptr);
    EXPECT_EQ(root.layout->layoutCount(), 0u);
    node->decRef();
}

} // namespace
