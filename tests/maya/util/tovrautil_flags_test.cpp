// The utility command's flag table: eleven flags under their short names,
// the text flags with an empty default, and a shared empty record for a key
// the table lacks.

#include <gtest/gtest.h>

#include <string>

#include "src/tovrautilcmd.h"

namespace ox::tovra_maya {
namespace {

// One expected entry. When text is true the flag must take one string argument, otherwise none.
struct FlagRow {
    const char* key;
    const char* shortName;
    const char* longName;
    bool text;
};

TEST(TovraUtilFlags, TheTableHoldsElevenFlagsUnderTheirShortNames)
{
    const FlagRow rows[] = {
        {"p", "-p", "-path", true},
        {"ex", "-ex", "-export", false},
        {"s", "-s", "-sequence", false},
        {"rc", "-rc", "-renderCamera", true},
        {"kfx", "-kfx", "-exportKfx", false},
        {"kfa", "-kfa", "-exportKfa", false},
        {"kfz", "-kfz", "-exportKfz", false},
        {"ev", "-ev", "-enumValues", true},
        {"el", "-el", "-enumLabels", true},
        {"ae", "-ae", "-attrAccepts", true},
        {"pp", "-pp", "-pbrPaths", true},
    };
    // An entry added to the table without a row here fails this count, while a row whose key is
    // gone fails in the loop below.
    EXPECT_EQ(utilCommandFlags().size(), std::size(rows));
    for (const FlagRow& row : rows) {
        // The lookup key is the short name without its dash. A key the table lacks gives a record
        // whose shortName is null, which EXPECT_STREQ reports as a mismatch.
        const CommandFlag& flag = utilCommandFlag(String(row.key));
        EXPECT_STREQ(flag.shortName, row.shortName) << row.key;
        EXPECT_STREQ(flag.longName, row.longName) << row.key;
        EXPECT_EQ(flag.argType, row.text ? CommandFlag::ArgType::text : CommandFlag::ArgType::none) << row.key;
        EXPECT_EQ(flag.mayaArgType(), row.text ? MSyntax::kString : MSyntax::kNoArg) << row.key;
        EXPECT_EQ(std::string(flag.textDefault.asChar()), "") << row.key;
    }
}

TEST(TovraUtilFlags, AKeyTheTableLacksGivesTheSharedEmptyRecord)
{
    const CommandFlag& missing = utilCommandFlag(String("nope"));
    // This compares addresses, not contents: two different unknown keys must give the very same
    // object.
    EXPECT_EQ(&missing, &utilCommandFlag(String("other")));
    // The null short name tells this record from a real one, since each flag in the table has a
    // name.
    EXPECT_EQ(missing.shortName, nullptr);
    EXPECT_FALSE(missing.isSet());
    EXPECT_EQ(missing.argType, CommandFlag::ArgType::none);
    EXPECT_EQ(missing.mayaArgType(), MSyntax::kNoArg);
}

} // namespace
} // namespace ox::tovra_maya
