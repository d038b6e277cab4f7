// The disk file system and the in-memory double answer alike for the same tree: what the double
// lets the other tests assume is what the disk does.
#include "file_names/file_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "memory_file_system.h"
#include "temp_dir.h"

namespace pathmend {
namespace {

using file_system::Kind;
using file_system::Links;

// One line per entry of a listing, and per status asked: kind, link, hidden, size.
std::string described(file_system::FileSystem& files, const std::string& root, const std::vector<std::string>& paths)
{
    // Both file systems are turned into one transcript each, so a single string comparison covers
    // every status and listing, and a mismatch shows up as a differing line. Paths go into the
    // text without the root: the disk's tree lies under a scratch directory and the double's does
    // not, and the two texts could not match otherwise.
    std::string text;
    // The switch has no default, so a compiler that warns about unhandled enumerators can point
    // here when Kind gains one; the return after it serves a value outside the list.
    const auto kindWord = [](Kind kind) {
        switch (kind) {
        case Kind::missing:
            return "missing";
        case Kind::file:
            return "file";
        case Kind::directory:
            return "directory";
        case Kind::other:
            return "other";
        }
        return "?";
    };
    for (const std::string& path : paths) {
        for (const Links links : {Links::follow, Links::noFollow}) {
            const file_system::Status status = files.status(root + path, links);
            // For the regular file of five bytes this gives "/t/a.md2 follow: file 5". The size is
            // written for directories and links too, so both sides must report the same one there.
            // The reason is added only for a missing path, so a failure text left beside another
            // kind is not compared.
            text += path + (links == Links::follow ? " follow: " : " nofollow: ") + kindWord(status.kind)
                    + (status.isLink ? " link" : "") + (status.hidden ? " hidden" : "") + " "
                    + std::to_string(status.size) + (status.kind == Kind::missing ? " " + status.failure : "") + "\n";
        }
        std::vector<file_system::Entry> entries;
        std::string failure;
        if (files.list(root + path, entries, failure)) {
            // Entries are written in the order the listing gives them, unsorted, so the order must
            // agree as well.
            for (const file_system::Entry& entry : entries) {
                text += "  " + entry.name + " " + kindWord(entry.kind) + (entry.isLink ? " link" : "")
                        + (entry.hidden ? " hidden" : "") + "\n";
            }
        } else {
            text += "  cannot list: " + failure + "\n";
        }
        // The compact listing, with everything kept and as a walk keeps it.
        const file_system::ListingFilter all;
        const file_system::ListingFilter walk{false, false, [](std::string_view name) { return name.ends_with(".md2"); }};
        for (const file_system::ListingFilter* keep : {&all, &walk}) {
            // A fresh listing for each filter keeps the first pass's entries out of the second.
            file_system::CompactListing compact;
            if (!files.listCompact(root + path, *keep, compact, failure)) {
                text += "  compact: cannot list: " + failure + "\n";
                continue;
            }
            text += "  compact:";
            for (std::size_t i = 0; i < compact.size(); ++i) {
                text += " " + std::string(compact.name(compact[i])) + "=" + kindWord(compact[i].kind)
                        + (compact[i].isLink ? "+link" : "");
            }
            text += "\n";
        }
    }
    return text;
}

TEST(FileSystem, DiskAndDoubleAgree)
{
    testing::TempDir dir;
    const std::string root = dir.path().string();
    std::filesystem::create_directories(root + "/t/sub");
    std::filesystem::create_directories(root + "/t/.git");
    // The contents matter only by their length: five and two bytes, the sizes given to the double
    // below.
    testing::writeFile(root + "/t/a.md2", "12345");
    testing::writeFile(root + "/t/sub/b.md2", "xy");
    std::filesystem::create_symlink("a.md2", root + "/t/to-file");
    std::filesystem::create_symlink("sub", root + "/t/to-dir");
    std::filesystem::create_symlink("nowhere", root + "/t/dangling");
    // A link's target is read from the directory that holds the link: from /t/sub, ".." is /t,
    // "sub" is /t/sub and ".." is /t again. So /t/sub/up leads to /t, and /t/sub/up/a.md2 is the
    // five-byte file.
    std::filesystem::create_symlink("../sub/..", root + "/t/sub/up");
    std::filesystem::create_hard_link(root + "/t/a.md2", root + "/t/hard.md2");
    ::mkfifo((root + "/t/fifo").c_str(), 0600);

    testing::MemoryFileSystem memory;
    memory.addFile("/t/a.md2", 5);
    memory.addFile("/t/sub/b.md2", 2);
    memory.addDirectory("/t/.git");
    memory.addLink("/t/to-file", "a.md2");
    memory.addLink("/t/to-dir", "sub");
    memory.addLink("/t/dangling", "nowhere");
    memory.addLink("/t/sub/up", "../sub/..");
    // The double takes the new name first and the existing file second, the reverse of
    // create_hard_link and create_symlink above.
    memory.addHardLink("/t/hard.md2", "/t/a.md2");
    memory.addOther("/t/fifo");

    // Besides each kind of entry, the paths reach files through linked directories and fail in
    // different ways: a name that does not exist, a link to nothing, and a path that goes on below
    // a plain file.
    const std::vector<std::string> paths = {"/t",           "/t/a.md2",        "/t/to-file", "/t/to-dir",
                                            "/t/dangling",  "/t/to-dir/b.md2", "/t/sub/up",  "/t/sub/up/a.md2",
                                            "/t/a.md2/x",   "/t/none",         "/t/.git",    "/t/fifo"};
    EXPECT_EQ(described(file_system::disk(), root, paths), described(memory, "", paths));

    // Hard links and links share the identity of what they lead to; distinct files do not.
    for (file_system::FileSystem* files : {static_cast<file_system::FileSystem*>(&file_system::disk()),
                                           static_cast<file_system::FileSystem*>(&memory)}) {
        const std::string at = files == &memory ? "" : root;
        const auto identity = [&](const std::string& path, Links links) { return files->status(at + path, links).identity; };
        EXPECT_EQ(identity("/t/a.md2", Links::noFollow), identity("/t/hard.md2", Links::noFollow));
        EXPECT_EQ(identity("/t/a.md2", Links::noFollow), identity("/t/to-file", Links::follow));
        EXPECT_NE(identity("/t/a.md2", Links::noFollow), identity("/t/to-file", Links::noFollow));
        EXPECT_NE(identity("/t/a.md2", Links::noFollow), identity("/t/sub/b.md2", Links::noFollow));
    }

    // The compact listing's identities, where it gives them, are the ones status gives: the
    // directory's own with links followed, each entry's with none (a link has none; on a file
    // system not known to list the files' own numbers, no entry has one).
    for (const std::string directory : {"/t", "/t/to-dir", "/t/sub/up"}) {
        file_system::CompactListing compact;
        std::string failure;
        ASSERT_TRUE(file_system::disk().listCompact(root + directory, {}, compact, failure)) << failure;
        EXPECT_EQ(compact.directory, file_system::disk().status(root + directory, Links::follow).identity);
        for (std::size_t i = 0; i < compact.size(); ++i) {
            const std::string entry = root + directory + "/" + std::string(compact.name(compact[i]));
            const file_system::Identity known = compact.identityOf(compact[i]);
            if (compact[i].isLink) {
                EXPECT_EQ(known, file_system::Identity{}) << entry;
            } else if (known != file_system::Identity{}) {
                EXPECT_EQ(known, file_system::disk().status(entry, Links::noFollow).identity) << entry;
            }
        }
    }
}

bool hasOpenat2()
{
#ifdef SYS_openat2
    errno = 0;
    // The null argument and zero size are there to be refused: a kernel that knows the call
    // rejects them with an error of its own and opens nothing. Only ENOSYS counts as not having
    // it.
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, ".", nullptr, 0);
    return fd >= 0 || errno != ENOSYS;
#else
    return false;
#endif
}

TEST(FileSystem, HeldDirectoriesGiveWhatTheirPathsGive)
{
    testing::TempDir dir;
    const std::string root = dir.path().string();
    std::filesystem::create_directories(root + "/t/sub/deeper");
    testing::writeFile(root + "/t/a.md2", "12345");
    testing::writeFile(root + "/t/sub/b.md2", "xy");
    std::filesystem::create_symlink("a.md2", root + "/t/to-file");
    std::filesystem::create_symlink("nowhere", root + "/t/dangling");
    file_system::FileSystem& disk = file_system::disk();

    const std::int64_t held = disk.holdDirectory(root + "/t");
    ASSERT_GE(held, 0);
    for (const char* below : {"a.md2", "to-file", "dangling", "sub", "sub/b.md2", "sub/none", "a.md2/x"}) {
        for (const Links links : {Links::follow, Links::noFollow}) {
            const std::string path = root + "/t/" + below;
            const file_system::Status byPath = disk.status(path, links);
            const file_system::Status byHeld = disk.statusBelow(held, below, path, links);
            // Tuples of references compare these five fields at once; hidden is not among them.
            EXPECT_EQ(std::tie(byHeld.kind, byHeld.isLink, byHeld.size, byHeld.identity, byHeld.failure),
                      std::tie(byPath.kind, byPath.isLink, byPath.size, byPath.identity, byPath.failure))
                << below;
        }
    }

    // A directory listed in a held one, by its place there, is the directory its path lists.
    file_system::CompactListing top;
    // This must be set before the listing is made, as that is when the handle is kept; it stays in
    // top.held until release.
    top.keepOpen = true;
    std::string failure;
    ASSERT_TRUE(disk.listCompact(root + "/t", {}, top, failure)) << failure;
    ASSERT_GE(top.held, 0);
    // Stays empty when the listing gives no identity for "sub", which the check after the rename
    // relies on.
    file_system::Identity sub;
    for (std::size_t i = 0; i < top.size(); ++i) {
        if (top.name(top[i]) == "sub") {
            sub = top.identityOf(top[i]);
        }
    }
    file_system::CompactListing byPlace;
    // The path is still valid here, so this must succeed whether the directory is reached by its
    // place or by its path.
    ASSERT_TRUE(disk.listCompactIn({top.held, "sub"}, sub, root + "/t/sub", {}, byPlace, failure)) << failure;
    EXPECT_EQ(byPlace.directory, disk.status(root + "/t/sub", Links::follow).identity);
    // Asserted, not just expected, because the next lines index both entries.
    ASSERT_EQ(byPlace.size(), 2U);
    EXPECT_EQ(byPlace.name(byPlace[0]), "b.md2");
    EXPECT_EQ(byPlace.name(byPlace[1]), "deeper");
    EXPECT_EQ(byPlace.held, -1) << "kept open only when asked";

    // Once the held directory is renamed, its old path names nothing; the handles still lead to it.
    std::filesystem::rename(root + "/t", root + "/moved");
    // The path passed along is the old one, so the file can be found only through the handle.
    EXPECT_EQ(disk.statusBelow(held, "a.md2", root + "/t/a.md2", Links::follow).kind, file_system::Kind::file);
    EXPECT_EQ(disk.statusBelow(held, root + "/moved/a.md2", root + "/moved/a.md2", Links::follow).kind,
              file_system::Kind::file)
        << "an absolute path is looked up as it is";
    // Listed by its place only where the listing vouches for the numbers and the system has openat2.
    if (sub != file_system::Identity{} && hasOpenat2()) {
        // byPlace still holds the two entries of the earlier call, so a count of two also shows
        // that a listing replaces what was there.
        ASSERT_TRUE(disk.listCompactIn({top.held, "sub"}, sub, root + "/t/sub", {}, byPlace, failure)) << failure;
        EXPECT_EQ(byPlace.size(), 2U);
    }
    // The two handles are separate: one belongs to the listing, the other came from holdDirectory,
    // and each has its own release.
    disk.release(top);
    EXPECT_EQ(top.held, -1);
    disk.releaseDirectory(held);
}

TEST(FileSystem, UnreadableDirectoryGivesTheReason)
{
    // Permission bits do not stop root, so the listing would succeed and there would be no reason
    // to check.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every directory";
    }
    testing::TempDir dir;
    std::filesystem::create_directory(dir / "locked");
    std::filesystem::permissions(dir / "locked", std::filesystem::perms::none);
    // Starts with an entry in it to show that a failed listing empties the vector and leaves
    // nothing old behind.
    std::vector<file_system::Entry> entries{{"stale", Kind::file, false, false}};
    std::string failure;
    EXPECT_FALSE(file_system::disk().list(dir / "locked", entries, failure));
    EXPECT_EQ(failure, "Permission denied");
    EXPECT_TRUE(entries.empty());
    // Access is given back so that the directory can be read again when the scratch tree is
    // cleared. The checks above are expectations, not assertions, so this line runs even when one
    // of them fails.
    std::filesystem::permissions(dir / "locked", std::filesystem::perms::owner_all);
}

} // namespace
} // namespace pathmend
