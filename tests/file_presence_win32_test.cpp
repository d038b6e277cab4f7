// The presence test on Windows: the file system's own attribute bits decide, and names match
// without regard to letter case because the file system ignores it.
#include "file_names/file_presence.h"

#include <gtest/gtest.h>

#include <windows.h>

#include "temp_dir.h"

namespace pathmend {
namespace {

using testing::TempDir;
using testing::writeFile;

class Win32Directory : public ::testing::Test {
protected:
    std::string find(const std::string& pattern) { return fileExists(dir / pattern); }

    // A file with the given attribute bits added; false when the file system does not keep them.
    bool makeWithAttributes(const std::string& name, DWORD bits)
    {
        const std::string path = dir / name;
        writeFile(path, "x");
        const DWORD before = ::GetFileAttributesA(path.c_str());
        return ::SetFileAttributesA(path.c_str(), before | bits) != 0
            && (::GetFileAttributesA(path.c_str()) & bits) == bits;
    }

    TempDir dir;
};

TEST_F(Win32Directory, AttributeBitsDecideWhatCountsAsAModelFile)
{
    writeFile(dir / "plain.md2", "x");
    std::filesystem::create_directory(dir.path() / "folder.md2");
    EXPECT_EQ(find("plain.md2"), "plain.md2");
    EXPECT_EQ(find("folder.md2"), "");
    EXPECT_EQ(find("."), "");
    EXPECT_EQ(find("missing-dir/plain.md2"), "");

    struct Case {
        const char* name;
        DWORD bits;
        bool found;
    };
    const Case cases[] = {
        {"readonly.md2", FILE_ATTRIBUTE_READONLY, true},
        {"hidden.md2", FILE_ATTRIBUTE_HIDDEN, false},
        {"system.md2", FILE_ATTRIBUTE_SYSTEM, false},
    };
    for (const Case& c : cases) {
        if (!makeWithAttributes(c.name, c.bits)) {
            ADD_FAILURE() << "the file system did not keep the attributes of " << c.name;
            continue;
        }
        EXPECT_EQ(find(c.name), c.found ? c.name : "") << c.name;
        ::SetFileAttributesA((dir / c.name).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

TEST_F(Win32Directory, NamesAndWildcardsMatchWithoutRegardToCase)
{
    std::filesystem::create_directories(dir.path() / "Models" / "Soldier");
    writeFile((dir.path() / "Models" / "Soldier" / "Tris.MD2").string(), "x");
    // The entry is reported under the name it is stored with.
    EXPECT_EQ(find("models/soldier/tris.md2"), "Tris.MD2");
    EXPECT_EQ(find("MODELS\\SOLDIER\\T?IS.md2"), "Tris.MD2");
    EXPECT_EQ(find("models/soldier/*.md2"), "Tris.MD2");
    EXPECT_EQ(find("models/soldier/*.pcx"), "");
}

} // namespace
} // namespace pathmend
