/*
 * Path strings are cut and rebuilt under POSIX and Windows rules, with the expected text written
 * out for each case. One table runs a path through pathRoot, splitLastComponent and joinPath
 * together, so the three must agree on where the root ends. Extensions are tested without a style,
 * since both separators end a component there.
 */
#include "file_names/path_text.h"

#include <gtest/gtest.h>

namespace pathmend {
namespace {

struct StyleCase {
    const PathStyle* style;
    std::string_view path;
    std::string_view root;
    // The directory keeps its closing separator, so directory and last put together give the path
    // back: "C:\" and "x" for "C:\x".
    std::string_view directory; // split of the last component
    std::string_view last;
    // A separator goes in only where one is needed: "/" gives "/n", an empty path gives "n", and
    // "C:" gives "C:n", because a backslash there would name the drive's root instead of its
    // current directory.
    std::string_view joined; // path joined with "n"
};

TEST(PathText, RootsSplitsAndJoinsInBothStyles)
{
    const StyleCase cases[] = {
        {&kPosixPaths, "a/b", "", "a/", "b", "a/b/n"},
        {&kPosixPaths, "/x", "/", "/", "x", "/x/n"},
        {&kPosixPaths, "/", "/", "/", "", "/n"},
        {&kPosixPaths, "a\\b", "", "", "a\\b", "a\\b/n"},
        {&kPosixPaths, "", "", "", "", "n"},
        {&kWindowsPaths, "a/b\\c", "", "a/b\\", "c", "a/b\\c\\n"},
        {&kWindowsPaths, "C:\\x", "C:\\", "C:\\", "x", "C:\\x\\n"},
        {&kWindowsPaths, "C:x", "C:", "C:", "x", "C:x/n"}, // the separator the path is written with
        {&kWindowsPaths, "C:/x", "C:/", "C:/", "x", "C:/x/n"},
        {&kWindowsPaths, "C:", "C:", "C:", "", "C:n"},
        {&kWindowsPaths, "\\\\?\\C:\\d", "\\\\?\\C:\\", "\\\\?\\C:\\", "d", "\\\\?\\C:\\d\\n"},
        {&kWindowsPaths, "\\\\?\\C:\\", "\\\\?\\C:\\", "\\\\?\\C:\\", "", "\\\\?\\C:\\n"},
        {&kWindowsPaths, "\\\\?\\UNC\\srv\\share\\d", "\\\\?\\UNC\\srv\\share\\", "\\\\?\\UNC\\srv\\share\\", "d",
         "\\\\?\\UNC\\srv\\share\\d\\n"},
        {&kWindowsPaths, "\\\\srv\\share\\d\\e", "\\\\srv\\share\\", "\\\\srv\\share\\d\\", "e", "\\\\srv\\share\\d\\e\\n"},
        {&kWindowsPaths, "\\\\.\\pipe\\x", "\\\\.\\pipe\\", "\\\\.\\pipe\\", "x", "\\\\.\\pipe\\x\\n"},
    };
    for (const StyleCase& c : cases) {
        EXPECT_EQ(pathRoot(c.path, *c.style), c.root) << c.path;
        const PathSplit split = splitLastComponent(c.path, *c.style);
        EXPECT_EQ(split.directory, c.directory) << c.path;
        EXPECT_EQ(split.last, c.last) << c.path;
        EXPECT_EQ(joinPath(c.path, "n", *c.style), c.joined) << c.path;
    }
    // The "?" of a long path's prefix is never a component (nor a wildcard).
    const std::vector<std::string_view> parts = pathComponents("\\\\?\\C:\\a\\\\b/c", kWindowsPaths);
    EXPECT_EQ(parts, (std::vector<std::string_view>{"a", "b", "c"}));
}

TEST(PathText, ExtensionOfTheLastComponentWithEitherSeparator)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"skin.pcx", ".pcx"},       {"models/a.b/skin", ""},       {"tex.v2\\skin", ""},
        {"tex.v2\\skin.tga", ".tga"}, {"a/.hidden", ".hidden"}, {"noext", ""},
        {"a.b.c", ".c"},            {"dir/", ""},
    };
    for (const auto& [name, extension] : cases) {
        EXPECT_EQ(extensionOf(name), extension) << name;
    }
    // The dot in tex.v2 belongs to the directory, so .png is appended here, while the next call
    // replaces .pcx.
    EXPECT_EQ(withExtension("tex.v2\\skin", ".png"), "tex.v2\\skin.png");
    EXPECT_EQ(withExtension("models/skin.pcx", ".tga"), "models/skin.tga");
}

} // namespace
} // namespace pathmend
