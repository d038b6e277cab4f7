// The order in which a base directory's archives are searched.
#include "batch/game_files.h"

#include <gtest/gtest.h>

namespace pathmend::batch {
namespace {

TEST(GameFiles, SearchesNumberedPaksHighestFirstThenOtherArchivesLaterNamesFirst)
{
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> order;
    };
    // Numbers compare by value, so pak10 comes before pak2, and the letter case of PAK0.PAK does
    // not matter. Without digits, pak.pak and pakx.pak count as other archives and follow
    // pak01.pak.
    const std::vector<Case> cases = {
        {{"pak0.pak", "pak1.pak", "pak10.pak", "pak2.pak"}, {"pak10.pak", "pak2.pak", "pak1.pak", "pak0.pak"}},
        {{"PAK0.PAK", "pak1.pak", "zzz.pk3", "aaa.pk3", "mod.pak", "readme.txt", "x.md2"},
         {"pak1.pak", "PAK0.PAK", "zzz.pk3", "mod.pak", "aaa.pk3"}},
        {{"pak.pak", "pakx.pak", "pak01.pak"}, {"pak01.pak", "pakx.pak", "pak.pak"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        std::vector<file_system::Entry> entries;
        for (const std::string& name : c.files) {
            entries.push_back({name, file_system::Kind::file, false, false});
        }
        // Added to every case, so even the one without files passes a non-empty listing and must
        // still give an empty order.
        entries.push_back({"dir.pak", file_system::Kind::directory, false, false}); // a directory is no archive
        EXPECT_EQ(archivesInSearchOrder(entries), c.order);
    }
}

} // namespace
} // namespace pathmend::batch
