// An object array keeps the members its definition gives its elements, even
// after every element has been removed: an element appended then is built
// from the definition again, not as a bare object.

#include <gtest/gtest.h>

#include "graph/scene.h"
#include "scene_test_support.h"

namespace {

using ox::String;
namespace sdk = ox::tovra_sdk;

TEST(ObjectArray, AnElementAppendedToAnEmptiedArrayHasTheDefinedMembers)
{
    sdk::Scene scene;
    ASSERT_TRUE(scene_test::implOf(scene)->loadDefs(String()));
    sdk::Node xform = scene.createNode("xform", "x");
    ASSERT_FALSE(xform.isNull());
    sdk::Input materials = xform.input("materials");
    ASSERT_EQ(materials.inputCount(), 1u);

    // Emptied element by element (clearing keeps one element as the model),
    // then grown again: both new elements carry the members.
    ASSERT_TRUE(materials.removeInput(ox::u64(0)));
    ASSERT_EQ(materials.inputCount(), 0u);
    sdk::Input first = materials.appendElement();
    sdk::Input second = materials.appendElement();
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    for (const sdk::Input& element : {first, second}) {
        EXPECT_FALSE(element.input("material").isNull()) << element.path().buf();
        EXPECT_FALSE(element.input("indices").isNull()) << element.path().buf();
    }
    EXPECT_EQ(materials.inputCount(), 2u);

    // A nested object array: the element of an element is defined too.
    sdk::Input steps = xform.input("steps");
    while (steps.inputCount() != 0)
        ASSERT_TRUE(steps.removeInput(ox::u64(0)));
    sdk::Input step = steps.appendElement();
    ASSERT_FALSE(step.isNull());
    EXPECT_FALSE(step.input("time").isNull());
}

} // namespace
