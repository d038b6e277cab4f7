/*
 * Checks the search for an existing path whose letter case differs from the typed one, on trees
 * held in memory. One test compares results with a table of expected spellings, one runs the same
 * search whole and in two steps and wants equal answers, and one shows that Windows path rules
 * bring no walk through the directories. Each test builds its own file system, so neither listing
 * counts nor unreadable directories carry over.
 */
#include "file_names/letter_case.h"

#include <gtest/gtest.h>

#include "memory_file_system.h"

namespace pathmend {
namespace {

TEST(LetterCase, ResolvesComponentByComponentWithBacktracking)
{
    testing::MemoryFileSystem files;
    for (const char* file : {"Sub/M.md2", "sub/x.md2", "A/b/m.md2", "a/B/m.md2", "q/Exact.md2", "q/exact.md2",
                             "q/EXACT.MD2", "locked/Name.md2", "d/e/f.md2"}) {
        files.addFile(file);
    }
    // A longer name that starts like the typed "m.md2" must not count as a match.
    files.addDirectory("Sub/m.md2x");
    files.makeUnreadable("locked");
    // An exactly typed directory gets no preference over its variants: "a/b/M.md2" gives
    // "A/b/m.md2" although "a/B/m.md2" exists, because "A" (65) sorts before "a" (97).
    const std::pair<std::string_view, std::optional<std::string>> cases[] = {
        {"sub/m.md2", "Sub/M.md2"},          // "Sub" first in byte order, and it holds the name
        {"SUB/X.MD2", "sub/x.md2"},          // "Sub" holds no such file: the next variant does
        {"a/b/M.md2", "A/b/m.md2"},          // the first of two in byte order
        {"Q/exact.md2", "q/exact.md2"},      // in each directory the exact name first
        {"q/Exact.MD2", "q/EXACT.MD2"},      // then the others in byte order
        {"/sub/X.md2", "/sub/x.md2"},        // the root kept
        {"d/./E/../e/F.md2", "d/./e/../e/f.md2"}, // "." and ".." kept as written
        {"locked/Name.md2", "locked/Name.md2"}, // found as given
        {"LOCKED/name.md2", std::nullopt},   // an unlistable directory offers its name as given only
        {"SUB/", "Sub/"},                    // a directory itself
        {"sub/none.md2", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [typed, expected] : cases) {
        EXPECT_EQ(resolveExistingPath(files, typed, kPosixPaths), expected) << typed;
    }
}

TEST(LetterCase, TheSearchInTwoStepsFindsWhatTheWholeSearchFinds)
{
    testing::MemoryFileSystem files;
    for (const char* file : {"Sub/M.md2", "sub/x.md2", "A/b/m.md2", "a/B/m.md2", "a/B/n.md2", "q/Exact.md2",
                             "q/exact.md2", "q/EXACT.MD2", "locked/Name.md2", "d/e/f.md2", "l/in.md2"}) {
        files.addFile(file);
    }
    files.addDirectory("Sub/m.md2x");
    files.addDirectory("a/b");
    files.makeUnreadable("locked");
    // Both links lead back to "l", so the middle of "l/a/A/a/IN.md2" can be spelt in 2 x 2 x 2 = 8
    // ways that all reach the same directory.
    files.addLink("l/a", ".");
    files.addLink("l/A", ".");
    files.addLink("l/up", "..");
    const AcceptEntry anything = [](const std::string&, const file_system::Entry&) { return true; };
    const AcceptEntry onlyFiles = [](const std::string&, const file_system::Entry& entry) {
        return entry.kind == file_system::Kind::file;
    };
    for (const std::string_view typed :
         {"sub/m.md2", "SUB/X.MD2", "a/b/M.md2", "A/B/N.md2", "Q/exact.md2", "q/Exact.MD2", "/sub/X.md2",
          "d/./E/../e/F.md2", "locked/Name.md2", "LOCKED/name.md2", "SUB/", "sub/none.md2", "l/a/A/a/IN.md2",
          "L/A/a/UP/l/a/in.md2", "l/a/A/none.md2", "none/m.md2"}) {
        for (const AcceptEntry* accept : {&anything, &onlyFiles}) {
            const std::optional<std::string> whole =
                findIgnoringLetterCaseBelow(files, "", typed, LastComponent::exactFirst, *accept, kPosixPaths);
            const PathSplit split = splitLastComponent(typed, kPosixPaths);
            std::optional<std::string> twoSteps;
            // The directories must come in the order in which the whole search tries them, since
            // the first one that holds the name wins.
            for (const std::string& directory : directoriesIgnoringLetterCase(files, "", split.directory, kPosixPaths)) {
                twoSteps = findInDirectoryIgnoringLetterCase(files, directory, split.last, LastComponent::exactFirst,
                                                             *accept, kPosixPaths);
                if (twoSteps) {
                    break;
                }
            }
            // Two empty results are equal as well, so the two ways must also agree on what is not
            // found.
            EXPECT_EQ(twoSteps, whole) << typed;
        }
    }
    EXPECT_EQ(findIgnoringLetterCaseBelow(files, "", "A/B/N.md2", LastComponent::exactFirst, onlyFiles, kPosixPaths),
              "a/B/n.md2"); // the search backtracks past "A/b" and the empty "a/b"
}

TEST(LetterCase, ANameTheFileSystemFindsItselfIsNotWalked)
{
    testing::MemoryFileSystem files;
    files.addFile("Sub/M.md2");
    // The memory file system tells "sub" from "Sub", so a lookup as typed fails here; a walk would
    // have found "Sub/M.md2" and counted its listings.
    EXPECT_EQ(resolveExistingPath(files, "sub/m.md2", kWindowsPaths), std::nullopt);
    EXPECT_EQ(files.listCalls, 0);
    EXPECT_EQ(resolveExistingPath(files, "Sub/M.md2", kWindowsPaths), "Sub/M.md2");
}

} // namespace
} // namespace pathmend
