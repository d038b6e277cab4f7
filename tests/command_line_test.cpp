// The Windows command line as tables: a line in, its words and whether each was quoted out; and
// the words with their wildcards expanded over a listed directory.
#include "file_names/command_line.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace pathmend {
namespace {

// Words are compared whole, so a row fails on a wrong quoted mark as well as on wrong text; a row
// that gives no mark expects the word to be unquoted. The mark matters because expandWildcards
// leaves a quoted pattern alone.
TEST(SplitCommandLine, FollowsTheWindowsConvention)
{
    struct Case {
        const char* what;
        std::string line;
        std::vector<CommandWord> words;
    };
    // The program word has its own rule: in C:\p\"q r" the backslash stays and the quote opens a
    // stretch, giving C:\p\q r. In a later word the same pair would be a literal quote. With three
    // backslashes and a quote, n is 1: one backslash and a quote remain, and since that quote
    // opens nothing, the next blank still ends the word.
    const Case cases[] = {
        {"blanks between words", "p.exe  a\tb ", {{"p.exe"}, {"a"}, {"b"}}},
        {"a quoted stretch keeps blanks and marks the word", R"(p.exe "a b"c *.md2 "*.md2")",
         {{"p.exe"}, {"a bc", true}, {"*.md2"}, {"*.md2", true}}},
        {"the program word takes quotes only as grouping", R"("C:\my dir\p.exe" x)",
         {{R"(C:\my dir\p.exe)", true}, {"x"}}},
        {"the program word keeps its backslashes before a quote", R"(C:\p\"q r" x)", {{R"(C:\p\q r)", true}, {"x"}}},
        {"backslashes not before a quote are themselves", R"(p a\\b\ c:\dir\)", {{"p"}, {R"(a\\b\)"}, {R"(c:\dir\)"}}},
        {"2n backslashes and a quote: n backslashes, the quote acts", R"(p a\\"b c")", {{"p"}, {R"(a\b c)", true}}},
        {"2n+1 backslashes and a quote: n backslashes and a literal quote", R"(p a\\\"b c)",
         {{"p"}, {R"(a\"b)"}, {"c"}}},
        {"a doubled quote inside quotes is one quote", R"(p "a""b" c)", {{"p"}, {R"(a"b)", true}, {"c"}}},
        {"empty quotes are an empty word", R"(p "" x)", {{"p"}, {"", true}, {"x"}}},
        {"an open quote runs to the end", R"(p "a b)", {{"p"}, {"a b", true}}},
        {"UTF-8 passes whole", "p \xE6\xA8\xA1\xE5\x9E\x8B.md2", {{"p"}, {"\xE6\xA8\xA1\xE5\x9E\x8B.md2"}}},
        {"no arguments", "p", {{"p"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(splitCommandLine(c.line), c.words) << c.what;
    }
}

// Folds ASCII letters only. The bytes of a multi-byte UTF-8 character lie at 0x80 and above,
// outside a to z, so they pass unchanged and the character stays whole.
std::string upper(std::string_view name)
{
    std::string folded(name);
    for (char& c : folded) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return folded;
}

TEST(ExpandWildcards, UnquotedPatternsStandForTheMatchingNamesInDirectoryOrder)
{
    // Keys are the directory part as typed, with its separator, and "" serves a pattern without
    // one. The names are left unsorted, b.MD2 before a.md2, so a result that had been sorted would
    // fail.
    const std::map<std::string, std::vector<std::string>> directories = {
        {"", {".", "..", "b.MD2", "a.md2", "readme.txt", "\xE6\xA8\xA1.md2", "ab.md2"}},
        {"sub\\", {"x.md2", "y.pcx"}},
    };
    // The names callback holds the map by reference, so the map must outlive the lister. The
    // mayBePattern callback turns down any word containing one chosen character, which lets a row
    // show such a word kept as typed.
    const WildcardLister lister{
        .names = [&](const std::string& directory) {
            // An unknown directory gives an empty list rather than an error, which is how nodir\*
            // ends up standing for itself.
            const auto found = directories.find(directory);
            return found == directories.end() ? std::vector<std::string>{} : found->second;
        },
        .foldCase = upper,
        .mayBePattern = [](std::string_view word) { return word.find("\xE6\xA8\xA1") == std::string_view::npos; },
    };
    struct Case {
        const char* what;
        std::vector<CommandWord> words;
        std::vector<std::string> arguments;
    };
    // The pattern ?.md2 takes the name whose first character is three bytes long but not ab.md2,
    // so matching has to count characters, not bytes.
    const Case cases[] = {
        {"letter case aside, in the directory's order", {{"p"}, {"*.md2"}},
         {"p", "b.MD2", "a.md2", "\xE6\xA8\xA1.md2", "ab.md2"}},
        {"a quoted pattern stands for itself", {{"p"}, {"*.md2", true}}, {"p", "*.md2"}},
        {"? is one character, UTF-8 ones too", {{"p"}, {"?.md2"}}, {"p", "b.MD2", "a.md2", "\xE6\xA8\xA1.md2"}},
        {"the directory part as typed", {{"p"}, {"sub\\*.MD2"}}, {"p", "sub\\x.md2"}},
        {"no match: the word itself", {{"p"}, {"*.tga"}, {"nodir\\*"}}, {"p", "*.tga", "nodir\\*"}},
        {"a wildcard only in the directory part is no pattern", {{"p"}, {"s*\\x.md2"}}, {"p", "s*\\x.md2"}},
        {"a word that may not be a pattern", {{"p"}, {"\xE6\xA8\xA1?.md2"}}, {"p", "\xE6\xA8\xA1?.md2"}},
        {"the program word is never expanded", {{"*.md2"}, {"-v"}}, {"*.md2", "-v"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(expandWildcards(c.words, lister), c.arguments) << c.what;
    }
}

} // namespace
} // namespace pathmend
