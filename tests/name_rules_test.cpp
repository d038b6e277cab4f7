#include "batch/name_rules.h"

#include <gtest/gtest.h>

namespace pathmend::batch {
namespace {

NameRule replace(std::string_view value)
{
    std::string problem;
    const auto rule = replaceRule(value, problem);
    EXPECT_TRUE(rule) << problem;
    return rule.value_or(NameRule{});
}

NameRule ext(std::string_view value)
{
    std::string problem;
    const auto rule = extensionRule(value, problem);
    EXPECT_TRUE(rule) << problem;
    return rule.value_or(NameRule{});
}

NameRule set(std::string_view value)
{
    std::string problem;
    const auto rule = setRule(value, problem);
    EXPECT_TRUE(rule) << problem;
    return rule.value_or(NameRule{});
}

TEST(NameRules, EachRuleAndTheirOrder)
{
    struct Case {
        std::vector<NameRule> rules;
        std::uint32_t skin;
        std::string name;
        std::string expected;
    };
    const std::string artist = R"(C:\Users\art\q2\baseq2\)";
    const Case cases[] = {
        // the prefix: ASCII letter case ignored, only at the start, only once
        {{stripPrefixRule(artist)}, 1, R"(c:\USERS\Art\q2\baseq2\models/a.pcx)", "models/a.pcx"},
        {{stripPrefixRule("ab")}, 1, "ababc", "abc"},
        {{stripPrefixRule("models/")}, 1, "x/models/a", "x/models/a"},
        {{stripPrefixRule("ÄB")}, 1, "äbc", "äbc"}, // bytes above 127 compare exactly
        // a prefix is a path: / and \ alike, and one that ends where a component ends takes the
        // separator after it too
        {{stripPrefixRule("C:/Users/art/q2/baseq2")}, 1, R"(C:\Users\art\q2\baseq2\models\x.pcx)", R"(models\x.pcx)"},
        {{stripPrefixRule(R"(c:\q2\)")}, 1, "C:/Q2/m/a.pcx", "m/a.pcx"},
        {{stripPrefixRule("c:/q2")}, 1, R"(C:\Q2\\m)", R"(\m)"},   // one separator only
        {{stripPrefixRule("c:/q2/base")}, 1, "c:/q2/baseq2/a", "q2/a"}, // inside a component: the text alone
        {{stripPrefixRule("models")}, 1, "models", ""},
        // replace: every occurrence, left to right, no overlap, case kept, NEW may hold '='
        {{replace("aa=b")}, 1, "aaaaa", "bba"},
        {{replace("Skin=x=y")}, 1, "skin/Skin/SKIN", "skin/x=y/SKIN"},
        {{replace("/=")}, 1, "a/b/c", "abc"},
        {{slashesRule()}, 1, R"(a\b\\c)", "a/b//c"},
        {{lowerRule()}, 1, "MoDeLs/ÄX.PCX", "models/Äx.pcx"},
        // the extension of the last component only, with either separator; none is added to
        // an empty name
        {{ext("png")}, 1, "a.b/skin.pcx", "a.b/skin.png"},
        {{ext(".tga")}, 1, R"(a.b\skin)", R"(a.b\skin.tga)"},
        {{ext("")}, 1, "skin.tar.gz", "skin.tar"},
        {{ext("png")}, 1, "", ""},
        // set: its skin only, at its place among the rules
        {{set("2=new/NAME.pcx")}, 1, "old", "old"},
        {{set("2=new/NAME.pcx"), lowerRule()}, 2, "old", "new/name.pcx"},
        {{lowerRule(), set("2=new/NAME.pcx")}, 2, "old", "new/NAME.pcx"},
        {{set("1=")}, 1, "old", ""},
        // order counts: slashes before the prefix, or the other way round
        {{slashesRule(), replace("/=.")}, 1, R"(a\b/c)", "a.b.c"},
        {{replace("/=."), slashesRule()}, 1, R"(a\b/c)", "a/b.c"},
        // set: only the final name counts, so a later rule may shorten a long one
        {{set("1=C:/Users/art/q2/baseq2/" + std::string(48, 'n')), stripPrefixRule("C:/Users/art/q2/baseq2")}, 1,
         "old", std::string(48, 'n')},
        {{replace("PCX=Tga"), lowerRule()}, 1, "A.PCX", "a.tga"},
        {{lowerRule(), replace("PCX=Tga")}, 1, "A.PCX", "a.pcx"},
        // an empty name stays empty
        {{replace("a=x")}, 1, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(applyRules(c.rules, c.skin, c.name), c.expected) << c.name;
    }
}

TEST(NameRules, ValuesThatAreNoRule)
{
    struct Case {
        std::string value;
        std::optional<NameRule> (*parse)(std::string_view, std::string&);
    };
    const Case cases[] = {
        {"noequals", replaceRule},
        {"=new", replaceRule},
        {"2", setRule},
        {"=x", setRule},
        {"0=x", setRule},
        {"-1=x", setRule},
        {"1x=x", setRule},
        {"99999999999=x", setRule},
        {"a/b", extensionRule},
    };
    for (const Case& c : cases) {
        std::string problem;
        EXPECT_FALSE(c.parse(c.value, problem)) << c.value;
        EXPECT_FALSE(problem.empty()) << c.value;
    }
    std::string problem;
    EXPECT_TRUE(setRule("1=" + std::string(100, 'n'), problem)) << "measured only once every rule has applied";
}

TEST(NameRules, WhichRulesChangedAName)
{
    const std::vector<NameRule> rules = {lowerRule(), replace("x=X"), stripPrefixRule("q/"), replace("X=x")};
    std::vector<std::uint64_t> changed(rules.size());
    EXPECT_EQ(applyRules(rules, 1, "Q/a", &changed), "a");
    EXPECT_EQ(applyRules(rules, 1, "x", &changed), "x"); // changed and changed back: both counted
    EXPECT_EQ(changed, (std::vector<std::uint64_t>{1, 1, 1, 1}));
}

TEST(NameRules, Labels)
{
    EXPECT_EQ(ruleLabel(stripPrefixRule(R"(C:\Users\art\)")), R"(--strip-prefix 'C:\Users\art\')");
    EXPECT_EQ(ruleLabel(replace("a=b\tc")), R"(--replace 'a=b\x09c')");
    EXPECT_EQ(ruleLabel(ext("png")), "--ext '.png'");
    EXPECT_EQ(ruleLabel(set("3=x")), "--set '3=x'");
    EXPECT_EQ(ruleLabel(lowerRule()), "--lower");
}

TEST(NameRules, HighestSetSkin)
{
    EXPECT_EQ(highestSetSkin({lowerRule()}), 0U);
    EXPECT_EQ(highestSetSkin({set("3=a"), lowerRule(), set("12=b"), set("2=c")}), 12U);
}

} // namespace
} // namespace pathmend::batch
