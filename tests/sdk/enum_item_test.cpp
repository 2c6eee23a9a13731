// Enumeration items: the invalid default, value accessors and labels read by
// language and sentence-cased.

#include <gtest/gtest.h>

#include "attributes/enum_item.h"

namespace {

using namespace ox;
using ox::tovra_sdk::impl::EnumItem;

// A new item starts with one reference, the creator's, so each test here gives its item up with
// decRef() instead of delete, and reads nothing from it afterwards.
TEST(EnumItem, DefaultItemIsInvalid)
{
    auto* item = new EnumItem();
    EXPECT_EQ(item->refCount(), 1); // the creator's reference
    EXPECT_EQ(item->index(), -1);
    EXPECT_FALSE(item->isValid());
    EXPECT_EQ(item->intValue(), -1);
    EXPECT_EQ(item->realValue(), -1.0);
    EXPECT_TRUE(item->strValue().isEmpty());
    // No language may make an unlabelled item invent a text, whether it is a real code, the empty
    // one or "auto".
    for (const char* lang : {"en", "es", "", "auto"}) {
        EXPECT_TRUE(item->label(String(lang)).isEmpty()) << lang;
        EXPECT_TRUE(item->help(String(lang)).isEmpty()) << lang;
    }
    item->decRef();
}

TEST(EnumItem, ValuesOfAFilledItem)
{
    // The arguments are index, integer, real and string value. 4 and 4.5 differ on purpose: a real
    // value derived from the integer one would read 4.0 and fail.
    auto* item = new EnumItem(0, 4, 4.5, String("wide"));
    EXPECT_TRUE(item->isValid());
    EXPECT_EQ(item->index(), 0);
    EXPECT_EQ(item->intValue(), 4);
    EXPECT_EQ(item->realValue(), 4.5);
    EXPECT_EQ(item->strValue(), "wide");
    item->decRef();
}

TEST(EnumItem, LabelsAreSentenceCased)
{
    struct Case {
        const char* stored;
        const char* shown;
    };
    // "baseColor" is split before its inner capital and starts with one, giving "Base Color"; the
    // double space of the last row shrinks to a single one.
    const Case cases[] = {
        {"linear", "Linear"},
        {"baseColor", "Base Color"},
        {"linearSrgb", "Linear Srgb"},
        {"sRGB", "sRGB"}, // mixed case is kept
        {"two  spaces", "Two spaces"},
    };
    for (const Case& c : cases) {
        auto* item = new EnumItem(0, 0, 0.0, String(c.stored));
        item->labels.set(String("en"), String(c.stored));
        EXPECT_EQ(item->label(String("en")), c.shown) << c.stored;
        item->decRef();
    }
}

// A language without an entry falls back to "en", and labels and helps do so separately: "fr"
// finds the "en" label here but no help, since only "es" has one.
TEST(EnumItem, LanguageFallback)
{
    auto* item = new EnumItem(1, 1, 1.0, String("gamma"));
    item->labels.set(String("en"), String("gamma"));
    item->labels.set(String("es"), String("curva"));
    item->helps.set(String("es"), String("Ayuda"));
    EXPECT_EQ(item->label(String("es")), "Curva");
    EXPECT_EQ(item->label(String("fr")), "Gamma"); // no entry: "en"
    EXPECT_EQ(item->label(String("auto")), "Gamma"); // "auto" is not special when reading
    EXPECT_EQ(item->help(String("es")), "Ayuda");
    EXPECT_TRUE(item->help(String("fr")).isEmpty()); // no "en" help
    item->decRef();

    // The fallback ends at "en". With only an "es" label, "fr" gets an empty text, not the Spanish
    // one.
    auto* onlyEs = new EnumItem(0, 0, 0.0, String("x"));
    onlyEs->labels.set(String("es"), String("equis"));
    EXPECT_TRUE(onlyEs->label(String("fr")).isEmpty());
    onlyEs->decRef();
}

} // namespace
