// Standard input cut into paths: lines or NUL-ended paths, in whatever pieces the bytes arrive.
#include "batch/input_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pathmend::batch {
namespace {

// The paths taken, a line holding a NUL byte marked by a leading "!".
std::vector<std::string> cut(bool nulSeparated, const std::vector<std::string>& pieces, bool interrupted = false)
{
    std::vector<std::string> taken;
    InputPaths paths(nulSeparated);
    const InputPaths::Take take = [&taken](const InputPath& path) {
        taken.push_back((path.holdsNul ? "!" : "") + path.path);
        return true;
    };
    for (const std::string& piece : pieces) {
        EXPECT_TRUE(paths.feed(piece, take));
    }
    if (interrupted) {
        paths.drop();
    } else {
        EXPECT_TRUE(paths.end(take));
    }
    return taken;
}

using namespace std::string_literals;

TEST(InputPaths, LinesAndNulEndedPaths)
{
    struct Case {
        bool nul;
        std::vector<std::string> pieces;
        std::vector<std::string> paths;
    };
    const std::vector<Case> cases = {
        {false, {"a.md2\r\n\nb dir/c.md2\n"}, {"a.md2", "b dir/c.md2"}},
        {false, {"a.m", "d2\nb.md2"}, {"a.md2", "b.md2"}},                       // split anywhere; no last line end
        {false, {"a.md2\0b.md2\0\n"s, "c.md2\n"}, {"!a.md2\0b.md2\0"s, "c.md2"}}, // -0 forgotten
        {false, {"a\0"s, "b\nc\n"}, {"!a\0b"s, "c"}},                             // the NUL in an earlier piece
        {true, {"a.md2\0b\nc\r.md2\0\0"s}, {"a.md2", "b\nc\r.md2"}},             // any byte but NUL is the name's
        {true, {"a.md2\0b."s, "md2"}, {"a.md2", "b.md2"}},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(cut(test.nul, test.pieces), test.paths) << test.pieces.front();
    }
}

TEST(InputPaths, AnInterruptDropsTheHalfReceivedPathAndTakeCanStop)
{
    EXPECT_EQ(cut(false, {"a.md2\nb/c.m"}, true), std::vector<std::string>{"a.md2"});
    std::vector<std::string> taken;
    InputPaths paths(false);
    const InputPaths::Take firstOnly = [&taken](const InputPath& path) {
        taken.push_back(path.path);
        return false;
    };
    EXPECT_FALSE(paths.feed("a\nb\n", firstOnly));
    EXPECT_EQ(taken, std::vector<std::string>{"a"});
}

} // namespace
} // namespace pathmend::batch
