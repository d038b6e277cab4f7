#include "batch/model_walk.h"

#include <gtest/gtest.h>

#include <map>

namespace pathmend::batch {
namespace {

using tree_listing::Kind;

class FakeTree final : public TreeSource {
public:
    std::map<std::string, Kind> kinds;                        // what each path names
    std::map<std::string, std::vector<tree_listing::Entry>> entries; // a directory's, in any order
    Kind kindAt(const std::string& path) override
    {
        const auto found = kinds.find(path);
        return found == kinds.end() ? Kind::missing : found->second;
    }
    bool list(const std::string& directory, std::vector<tree_listing::Entry>& listed, std::string& failure) override
    {
        const auto found = entries.find(directory);
        if (found == entries.end()) {
            failure = "Permission denied";
            return false;
        }
        listed = found->second;
        return true;
    }
};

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

FakeTree tree()
{
    FakeTree t;
    t.kinds = {{"mods", Kind::directory}, {"one.bin", Kind::file}, {"fifo", Kind::other}};
    t.entries["mods"] = {{"b.MD2", Kind::file},     {"B", Kind::directory},      {"a.md2", Kind::file},
                         {"link", Kind::directoryLink}, {"notes.txt", Kind::file}, {"x.md2", Kind::directory},
                         {"\xc3\xa9.md2", Kind::file},  {"Z.md2", Kind::file},     {"pipe.md2", Kind::other},
                         {"locked", Kind::directory},  {"a.md2x", Kind::file}};
    t.entries["mods/B"] = {{"c.md2", Kind::file}};
    t.entries["mods/x.md2"] = {{"inner.Md2", Kind::file}};
    return t;
}

TEST(ModelWalk, ByteOrderModelFilesOnlyNoDirectoryLinks)
{
    FakeTree t = tree();
    Collect visitor;
    EXPECT_TRUE(walkModels(t, "mods", visitor));
    EXPECT_EQ(visitor.seen, (std::vector<std::string>{"mods/B/c.md2", "mods/Z.md2", "mods/a.md2", "mods/b.MD2",
                                                      "problem mods/locked: Permission denied",
                                                      "mods/x.md2/inner.Md2", "mods/\xc3\xa9.md2"}));
}

TEST(ModelWalk, PathsGivenAndAStop)
{
    FakeTree t = tree();
    Collect visitor;
    EXPECT_TRUE(walkModels(t, "one.bin", visitor)); // a file named by the user is a model whatever its name
    EXPECT_TRUE(walkModels(t, "gone", visitor));
    EXPECT_TRUE(walkModels(t, "fifo", visitor));
    EXPECT_EQ(visitor.seen, (std::vector<std::string>{"one.bin", "problem gone: No such file or directory",
                                                      "problem fifo: not a model file or a directory"}));
    Collect stopping;
    stopping.stopAfter = 2;
    EXPECT_FALSE(walkModels(t, "mods", stopping));
    EXPECT_EQ(stopping.seen, (std::vector<std::string>{"mods/B/c.md2", "mods/Z.md2"}));
}

TEST(ModelWalk, SuffixAndJoin)
{
    EXPECT_TRUE(hasModelSuffix("a.MD2"));
    EXPECT_TRUE(hasModelSuffix(".md2"));
    EXPECT_FALSE(hasModelSuffix("md2"));
    EXPECT_FALSE(hasModelSuffix("a.md3"));
    EXPECT_EQ(joinPath("a", "b"), "a/b");
    EXPECT_EQ(joinPath("a/", "b"), "a/b");
    EXPECT_EQ(joinPath("/", "b"), "/b");
}

} // namespace
} // namespace pathmend::batch
