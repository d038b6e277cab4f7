#include "batch/model_walk.h"

#include <gtest/gtest.h>

#include "memory_file_system.h"

namespace pathmend::batch {
namespace {

class Collect final : public ModelVisitor {
public:
    std::vector<std::string> seen;
    std::size_t stopAfter = 0;
    bool model(const std::string& path) override
    {
        seen.push_back(path);
        return stopAfter == 0 || seen.size() < stopAfter;
    }
    void problem(const std::string& path, std::string_view reason) override
    {
        seen.push_back("problem " + path + ": " + std::string(reason));
    }
};

testing::MemoryFileSystem tree()
{
    testing::MemoryFileSystem t;
    for (const char* file : {"mods/b.MD2", "mods/B/c.md2", "mods/a.md2", "mods/notes.txt", "mods/x.md2/inner.Md2",
                             "mods/\xc3\xa9.md2", "mods/Z.md2", "mods/a.md2x", "mods/locked/in.md2",
                             "mods/.git/hid.md2", "mods/.hid.md2", "mods/old/o.md2", "mods/B/old.md2", "one.bin",
                             "outside/far.md2"}) {
        t.addFile(file);
    }
    t.addOther("mods/pipe.md2");
    t.addOther("fifo");
    t.makeUnreadable("mods/locked");
    t.addLink("mods/link", "B");              // a link to a directory inside the tree
    t.addLink("mods/out.md2", "../outside/far.md2"); // a link to a model out of the tree
    t.addLink("mods/loop", ".");
    t.addHardLink("mods/hard.md2", "mods/a.md2");
    return t;
}

std::vector<std::string> walked(testing::MemoryFileSystem& files, const WalkOptions& options,
                                std::initializer_list<const char*> typed, std::size_t stopAfter = 0)
{
    ModelWalk walk(files, options, kPosixPaths);
    Collect visitor;
    visitor.stopAfter = stopAfter;
    for (const char* path : typed) {
        if (!walk.walkTyped(path, visitor)) {
            visitor.seen.emplace_back("stopped");
            break;
        }
    }
    return visitor.seen;
}

TEST(ModelWalk, ByteOrderEachModelOnceNoLinksNoHiddenNames)
{
    testing::MemoryFileSystem t = tree();
    // hard.md2 is a.md2 under another name; the links are not followed; the overlapping
    // argument brings nothing back.
    EXPECT_EQ(walked(t, {}, {"mods", "mods/B/c.md2", "mods/hard.md2"}),
              (std::vector<std::string>{"mods/B/c.md2", "mods/B/old.md2", "mods/Z.md2", "mods/a.md2",
                                        "mods/b.MD2", "problem mods/locked: Permission denied",
                                        "mods/old/o.md2", "mods/x.md2/inner.Md2", "mods/\xc3\xa9.md2"}));
}

TEST(ModelWalk, FollowHiddenAndExclude)
{
    testing::MemoryFileSystem t = tree();
    WalkOptions options{.followLinks = true, .hidden = true, .excludes = {"old*", "*.MD2", "x.md2/*"}};
    // Followed: the link to B (whose models came first under B), the link out of the tree; the
    // link to "." leads back above itself. Excluded: "old" and "old.md2" by name, wherever they are; b.MD2 by its
    // name's pattern (letter case counts); x.md2/inner.Md2 by its path below "mods".
    EXPECT_EQ(walked(t, options, {"mods"}),
              (std::vector<std::string>{"mods/.git/hid.md2", "mods/.hid.md2", "mods/B/c.md2", "mods/Z.md2",
                                        "mods/a.md2", "problem mods/locked: Permission denied",
                                        "problem mods/loop: not followed: it leads back to a directory above it",
                                        "mods/out.md2",
                                        "mods/\xc3\xa9.md2"}));
}

TEST(ModelWalk, PathsGivenLettersCaseAndAStop)
{
    testing::MemoryFileSystem t = tree();
    // A file named by the user is a model whatever its name; a link named by the user is followed;
    // a typed path not there as typed is found in another letter case.
    EXPECT_EQ(walked(t, {}, {"one.bin", "gone", "fifo", "mods/out.md2", "MODS/b/C.MD2"}),
              (std::vector<std::string>{"one.bin", "problem gone: No such file or directory",
                                        "problem fifo: not a model file or a directory", "mods/out.md2",
                                        "mods/B/c.md2"}));
    EXPECT_EQ(walked(t, {}, {"mods"}, 2), (std::vector<std::string>{"mods/B/c.md2", "mods/B/old.md2", "stopped"}));

    // A listed path is opened exactly as listed: its letter-case twin does not stand in for it.
    ModelWalk walk(t, {}, kPosixPaths);
    Collect visitor;
    EXPECT_TRUE(walk.walkListed("mods/A.md2", visitor));
    EXPECT_EQ(visitor.seen, (std::vector<std::string>{"problem mods/A.md2: No such file or directory"}));
}

TEST(ModelWalk, AModelGoneSinceItsDirectoryWasListedIsSaidNotReplaced)
{
    testing::MemoryFileSystem t;
    t.addFile("t/A.md2");
    t.addFile("t/a.md2");
    t.afterListing = [&t](const std::string& directory) {
        if (directory == "t") {
            t.remove("t/a.md2");
        }
    };
    EXPECT_EQ(walked(t, {}, {"t"}),
              (std::vector<std::string>{"t/A.md2", "problem t/a.md2: No such file or directory"}));
}

TEST(ModelWalk, IdentitiesSeenStayKnownAsTheSetGrows)
{
    // Identities that differ in the device only, or in the number only, through many regrowths.
    IdentitySet seen;
    for (std::uint64_t i = 1; i <= 5000; ++i) {
        ASSERT_TRUE(seen.insert({1, i})) << i;
        ASSERT_TRUE(seen.insert({i + 1, 1})) << i;
    }
    for (std::uint64_t i = 1; i <= 5000; ++i) {
        EXPECT_FALSE(seen.insert({1, i})) << i;
        EXPECT_FALSE(seen.insert({i + 1, 1})) << i;
    }
    EXPECT_TRUE(seen.insert({2, 2}));
}

TEST(ModelWalk, Suffix)
{
    EXPECT_TRUE(hasModelSuffix("a.MD2"));
    EXPECT_TRUE(hasModelSuffix(".md2"));
    EXPECT_FALSE(hasModelSuffix("md2"));
    EXPECT_FALSE(hasModelSuffix("a.md3"));
}

} // namespace
} // namespace pathmend::batch
