// An archive read as a tree: the directories its members' paths imply, listed in byte order, and
// each path's kind.
#include "archive/archive_tree.h"

#include <gtest/gtest.h>

#include "archive_bytes.h"

namespace pathmend::archive {
namespace {

using file_system::Kind;
using file_system::Links;

// Parses the archive and moves its directory into the tree. A parse error is recorded but does not
// stop the test, so the caller may then be checking a tree built from an incomplete directory. The
// byte source ends with this call; the tree is built from the directory alone.
ArchiveTree treeOf(const std::string& archive)
{
    MemoryArchiveBytes bytes({reinterpret_cast<const unsigned char*>(archive.data()), archive.size()}); // NOLINT
    ArchiveDirectory directory;
    EXPECT_EQ(readArchiveDirectory(bytes, directory), "");
    return ArchiveTree(std::move(directory));
}

// Flattens one listing into a string, so that order, names and kinds are compared together: a
// directory ends in a slash, and a failure becomes text that can be compared in the same way.
std::string listing(ArchiveTree& tree, const std::string& directory)
{
    std::vector<file_system::Entry> entries;
    std::string failure;
    if (!tree.list(directory, entries, failure)) {
        return "failed: " + failure;
    }
    std::string out;
    for (const file_system::Entry& entry : entries) {
        out += entry.name + (entry.kind == Kind::directory ? "/ " : " ");
    }
    return out;
}

TEST(ArchiveTree, ListsTheDirectoriesItsMembersImply)
{
    for (const bool zip : {false, true}) {
        const testing::Members members = {
            {"models/tank/tris.md2", "tank"}, {"models/Tank/skin.pcx", "s"}, {"models/a.md2", "a"}, {"top.txt", "t"}};
        std::vector<testing::ZipMember> zipMembers;
        for (const auto& [name, bytes] : members) {
            zipMembers.push_back({name, bytes, 8});
        }
        ArchiveTree tree = treeOf(zip ? testing::zipBytes(zipMembers) : testing::pakBytes(members));
        EXPECT_EQ(listing(tree, ""), "models/ top.txt ") << zip;
        // The empty path and the dot both name the root.
        EXPECT_EQ(listing(tree, "."), "models/ top.txt ") << zip;
        // In byte order 'T' (0x54) comes before 'a' (0x61) and 't' (0x74), so directories and
        // files are mixed, and Tank and tank stay two directories.
        EXPECT_EQ(listing(tree, "models"), "Tank/ a.md2 tank/ ") << zip;
        EXPECT_EQ(listing(tree, "models/tank"), "tris.md2 ") << zip;
        EXPECT_EQ(listing(tree, "models/tank/tris.md2"), "failed: No such file or directory") << zip;
        EXPECT_EQ(listing(tree, "pics"), "failed: No such file or directory") << zip;

        EXPECT_EQ(tree.status("models/tank/tris.md2", Links::follow).kind, Kind::file);
        EXPECT_EQ(tree.status("models/tank/tris.md2", Links::follow).size, 4U);
        EXPECT_EQ(tree.status("models/tank", Links::follow).kind, Kind::directory);
        // Neither Tank nor tank answers for TANK, as letter case must match exactly.
        EXPECT_EQ(tree.status("models/TANK", Links::follow).kind, Kind::missing);
        ASSERT_NE(tree.member("models/a.md2"), nullptr);
        EXPECT_EQ(tree.member("models/a.md2")->size, 1U);
        // An implied directory has a status but no member behind it.
        EXPECT_EQ(tree.member("models"), nullptr);
    }
}

} // namespace
} // namespace pathmend::archive
