#include "batch/skin_check.h"

#include <gtest/gtest.h>

#include "memory_file_system.h"

namespace pathmend::batch {
namespace {

// A file system of a few files: every directory on the way to a file exists.
testing::MemoryFileSystem withFiles(std::initializer_list<std::string_view> files)
{
    testing::MemoryFileSystem memory;
    for (const std::string_view file : files) {
        memory.addFile(file);
    }
    return memory;
}

TEST(SkinCheck, EachKindOfMatchAcrossBasesInOrder)
{
    testing::MemoryFileSystem files = withFiles({
        "mod/models/exact.pcx",
        "base/models/exact.pcx",
        "base/models/second.pcx",
        "base/Models/Upper/Skin.PCX",
        "base/models/Lower/skin.pcx", // a directory in another case holds the file too
        "base/models/other.TGA",
        "base/models/other.png",
        "base/models/both.png",
        "mod/MODELS/BOTH.PCX",       // in another case in the second-tried base beats another extension
        "base/models/slash/a.pcx",
        "base/models/slashcase/A.PNG",
        "base/models/dir.pcx/x",     // a directory of the name is no image
        "mod/models/case.pcx",
        "base/tex.png",              // not the image of "tex.v2\\skin", whose last component has no extension
        "base/tex.v2/skin.png",
    });
    files.addLink("mod/models/linked.pcx", "../../base/models/second.pcx"); // an engine follows links
    files.addLink("mod/models/dangling.pcx", "nowhere.pcx");
    SkinChecker checker(files, {"mod", "base"}, kPosixPaths);
    struct Case {
        std::string name;
        SkinStatus status;
        std::string path;
        std::string found; // the name as the file found spells it, below its base
    };
    const Case cases[] = {
        {"models/exact.pcx", SkinStatus::found, "mod/models/exact.pcx", "models/exact.pcx"},
        {"models/second.pcx", SkinStatus::found, "base/models/second.pcx", "models/second.pcx"},
        {"models/upper/skin.pcx", SkinStatus::letterCase, "base/Models/Upper/Skin.PCX", "Models/Upper/Skin.PCX"},
        {"MODELS/CASE.PCX", SkinStatus::letterCase, "mod/models/case.pcx", "models/case.pcx"},
        // the separators as the name writes them
        {"./MODELS//CASE.PCX", SkinStatus::letterCase, "mod/./models/case.pcx", "./models//case.pcx"},
        {"models/other.pcx", SkinStatus::extension, "base/models/other.TGA", "models/other.TGA"},
        {"models/other", SkinStatus::extension, "base/models/other.TGA", "models/other.TGA"},
        {"models/both.pcx", SkinStatus::letterCase, "mod/MODELS/BOTH.PCX", "MODELS/BOTH.PCX"},
        {R"(models\slash\a.pcx)", SkinStatus::slashes, "base/models/slash/a.pcx", "models/slash/a.pcx"},
        {R"(models\SlashCase\a.pcx)", SkinStatus::slashes, "base/models/slashcase/A.PNG", "models/slashcase/A.PNG"},
        {"models/dir.pcx", SkinStatus::missing, "", ""},
        {"models/LINKED.pcx", SkinStatus::letterCase, "mod/models/linked.pcx", "models/linked.pcx"},
        {"models/dangling.pcx", SkinStatus::missing, "", ""}, // a link to nothing is no image
        {R"(tex.v2\skin)", SkinStatus::slashes, "base/tex.v2/skin.png", "tex.v2/skin.png"},
        {"models/nothing.pcx", SkinStatus::missing, "", ""},
        {"models/exact.pcx/", SkinStatus::missing, "", ""},
        {"", SkinStatus::empty, "", ""},
    };
    for (const Case& c : cases) {
        const CheckResult result = checker.check(c.name);
        EXPECT_EQ(statusWord(result.status), statusWord(c.status)) << c.name;
        EXPECT_EQ(result.path, c.path) << c.name;
        EXPECT_EQ(result.name, c.found) << c.name;
    }
}

TEST(SkinCheck, ANameFoundOnceALeadingAbsolutePartIsRemovedNamesThePrefix)
{
    testing::MemoryFileSystem files = withFiles({"q2/baseq2/models/a.pcx", "q2/baseq2/models/b.tga", "q2/baseq2/baseq2.pcx"});
    SkinChecker checker(files, {"q2/baseq2"}, kPosixPaths);
    struct Case {
        std::string name;
        SkinStatus status;
        std::string path;
        std::string prefix;
    };
    const Case cases[] = {
        {R"(C:\Users\art\q2\BaseQ2\models\a.pcx)", SkinStatus::prefix, "q2/baseq2/models/a.pcx", R"(C:\Users\art\q2\BaseQ2\)"},
        {"/home/art/baseq2/models/b.pcx", SkinStatus::prefix, "q2/baseq2/models/b.tga", "/home/art/baseq2/"},
        {"C:/models/a.pcx", SkinStatus::prefix, "q2/baseq2/models/a.pcx", "C:/"},   // a drive letter
        {"C:baseq2.pcx", SkinStatus::prefix, "q2/baseq2/baseq2.pcx", "C:"},
        {"baseq2.pcx", SkinStatus::found, "q2/baseq2/baseq2.pcx", ""},            // found as it stands first
        {"C:/art/models/gone.pcx", SkinStatus::missing, "", ""},
        {"/", SkinStatus::missing, "", ""},
    };
    for (const Case& c : cases) {
        const CheckResult result = checker.check(c.name);
        EXPECT_EQ(statusWord(result.status), statusWord(c.status)) << c.name;
        EXPECT_EQ(result.path, c.path) << c.name;
        EXPECT_EQ(result.prefix, c.prefix) << c.name;
    }
}

TEST(SkinCheck, DirectoriesAreListedOnce)
{
    testing::MemoryFileSystem files = withFiles({"base/models/a.pcx"});
    SkinChecker checker(files, {"base"}, kPosixPaths);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(checker.check("MODELS/A.PCX").status, SkinStatus::letterCase);
    }
    EXPECT_EQ(files.listCalls, 2); // base, then base/models
}

TEST(SkinCheck, DirectoriesReachedUnderManyNamesAreSearchedOnce)
{
    // "a" and "A" both lead back to the base: a name 31 levels deep has 2^31 spellings that all
    // reach the same directory, and each is tried at most once.
    testing::MemoryFileSystem files;
    files.addDirectory("base");
    files.addLink("base/a", ".");
    files.addLink("base/A", ".");
    std::string name;
    for (int level = 0; level < 31; ++level) {
        name += "a/";
    }
    name += "x.pcx";
    SkinChecker checker(files, {"base"}, kPosixPaths);
    EXPECT_EQ(checker.check(name).status, SkinStatus::missing);
    EXPECT_LT(files.statusCalls + files.listCalls, 5000);
}

} // namespace
} // namespace pathmend::batch
