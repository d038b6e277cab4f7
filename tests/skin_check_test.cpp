#include "batch/skin_check.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace pathmend::batch {
namespace {

// A file system of a few paths: every directory on the way to a file exists.
class FakeFiles final : public CheckFileSystem {
public:
    explicit FakeFiles(std::set<std::string> files) : files_(std::move(files))
    {
        for (const std::string& file : files_) {
            for (std::size_t slash = file.find('/'); slash != std::string::npos; slash = file.find('/', slash + 1)) {
                directories_.insert(file.substr(0, slash));
            }
        }
    }
    bool isFile(const std::string& path) override { return files_.contains(path); }
    bool isDirectory(const std::string& path) override { return directories_.contains(path); }
    std::vector<Entry> list(const std::string& directory) override
    {
        ++listings;
        std::map<std::string, Entry> entries;
        const std::string prefix = directory + "/";
        for (const auto* set : {&files_, &directories_}) {
            for (const std::string& path : *set) {
                if (path.starts_with(prefix) && path.find('/', prefix.size()) == std::string::npos) {
                    const std::string name = path.substr(prefix.size());
                    entries[name] = {name, set == &directories_, set == &files_};
                }
            }
        }
        std::vector<Entry> listed;
        for (auto& [name, entry] : entries) {
            listed.push_back(entry);
        }
        return listed;
    }
    int listings = 0;

private:
    std::set<std::string> files_;
    std::set<std::string> directories_;
};

TEST(SkinCheck, EachKindOfMatchAcrossBasesInOrder)
{
    FakeFiles files({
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
    });
    SkinChecker checker(files, {"mod", "base"});
    struct Case {
        std::string name;
        SkinStatus status;
        std::string path;
    };
    const Case cases[] = {
        {"models/exact.pcx", SkinStatus::found, "mod/models/exact.pcx"},
        {"models/second.pcx", SkinStatus::found, "base/models/second.pcx"},
        {"models/upper/skin.pcx", SkinStatus::letterCase, "base/Models/Upper/Skin.PCX"},
        {"MODELS/CASE.PCX", SkinStatus::letterCase, "mod/models/case.pcx"},
        {"models/other.pcx", SkinStatus::extension, "base/models/other.TGA"},
        {"models/other", SkinStatus::extension, "base/models/other.TGA"},
        {"models/both.pcx", SkinStatus::letterCase, "mod/MODELS/BOTH.PCX"},
        {R"(models\slash\a.pcx)", SkinStatus::slashes, "base/models/slash/a.pcx"},
        {R"(models\SlashCase\a.pcx)", SkinStatus::slashes, "base/models/slashcase/A.PNG"},
        {"models/dir.pcx", SkinStatus::missing, ""},
        {"models/nothing.pcx", SkinStatus::missing, ""},
        {"models/exact.pcx/", SkinStatus::missing, ""},
        {"", SkinStatus::empty, ""},
    };
    for (const Case& c : cases) {
        const CheckResult result = checker.check(c.name);
        EXPECT_EQ(statusWord(result.status), statusWord(c.status)) << c.name;
        EXPECT_EQ(result.path, c.path) << c.name;
    }
}

TEST(SkinCheck, DirectoriesAreListedOnce)
{
    FakeFiles files({"base/models/a.pcx"});
    SkinChecker checker(files, {"base"});
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(checker.check("MODELS/A.PCX").status, SkinStatus::letterCase);
    }
    EXPECT_EQ(files.listings, 2); // base, then base/models
}

} // namespace
} // namespace pathmend::batch
