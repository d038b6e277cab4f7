// The search order of the bases and of the archives inside a base directory.
#include "batch/game_files.h"

#include <algorithm>
#include <optional>

#include "archive/archive_model_file.h"
#include "archive/archive_path.h"
#include "archive/archive_reader.h"
#include "file_names/path_text.h"

namespace pathmend::batch {

namespace {

// The N of "pakN.pak" (ASCII letter case ignored), or nothing.
std::optional<unsigned long> pakNumber(std::string_view name)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    std::string folded(name);
    std::transform(folded.begin(), folded.end(), folded.begin(), lower);
    // The shortest name that fits is "pak0.pak", 8 characters. The length test also keeps the
    // subtraction below from wrapping round.
    if (folded.size() < 8 || !folded.starts_with("pak") || !folded.ends_with(".pak")) {
        return std::nullopt;
    }
    // The 7 characters taken off are "pak" and ".pak"; "pak10.pak" has 9, which leaves the 2
    // digits "10".
    const std::string digits = folded.substr(3, folded.size() - 7);
    // Nine digits at most keep the value within a 32-bit unsigned long, so std::stoul cannot
    // throw. A longer number makes the archive one of the unnumbered ones.
    if (digits.empty() || digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return std::stoul(digits);
}

} // namespace

std::string SearchPlace::shown(const std::string& found) const
{
    return archive.empty() ? found : archive::archiveMemberPath(archive, archive::memberKey(found));
}

// Numbered archives come first, the highest number leading, then the others in descending byte
// order: pak2.pak, maps.pak, pak10.pak and zz.pak become pak10.pak, pak2.pak, zz.pak, maps.pak.
std::vector<std::string> archivesInSearchOrder(const std::vector<file_system::Entry>& entries)
{
    std::vector<std::pair<unsigned long, std::string>> numbered;
    std::vector<std::string> others;
    for (const file_system::Entry& entry : entries) {
        if (entry.kind != file_system::Kind::file || !archive::hasArchiveSuffix(entry.name)) {
            continue;
        }
        if (const std::optional<unsigned long> number = pakNumber(entry.name)) {
            numbered.emplace_back(*number, entry.name);
        } else {
            others.push_back(entry.name);
        }
    }
    // Compared as numbers, since as text "pak10" would sort below "pak2". Names with an equal
    // number, such as pak1.pak and pak01.pak, are ordered by name, so the result does not depend
    // on the order of the listing.
    std::sort(numbered.begin(), numbered.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second > b.second;
    });
    std::sort(others.begin(), others.end(), std::greater<>());
    std::vector<std::string> order;
    order.reserve(numbered.size() + others.size());
    for (auto& [number, name] : numbered) {
        order.push_back(std::move(name));
    }
    order.insert(order.end(), others.begin(), others.end());
    return order;
}

GameFiles::GameFiles(file_system::FileSystem& disk, ModelFile& archives, const std::vector<std::string>& bases,
                     std::vector<Problem>& problems)
{
    for (const std::string& base : bases) {
        // Whatever is not a directory is tried as an archive, so a base that does not exist ends
        // up in `problems` too.
        if (disk.status(base, file_system::Links::follow).kind != file_system::Kind::directory) {
            addArchive(archives, base, problems);
            continue;
        }
        std::vector<file_system::Entry> entries;
        std::string failure;
        if (disk.list(base, entries, failure)) {
            for (const std::string& name : archivesInSearchOrder(entries)) {
                addArchive(archives, joinPath(base, name), problems);
            }
        }
        // The directory goes in after its archives, so its loose files have the later place.
        places_.push_back({&disk, base, {}});
    }
}

// An archive that cannot be read is noted in `problems` and gets no place; the other bases are
// still taken. The place refers to the tree by a plain pointer, which stays good as trees_ grows
// because each tree is allocated on its own.
void GameFiles::addArchive(ModelFile& archives, const std::string& path, std::vector<Problem>& problems)
{
    archive::ArchiveDirectory directory;
    const std::string problem = archive::readArchiveDirectoryAt(archives, path, directory);
    if (!problem.empty()) {
        problems.push_back({path, problem});
        return;
    }
    trees_.push_back(std::make_unique<archive::ArchiveTree>(std::move(directory)));
    places_.push_back({trees_.back().get(), {}, path});
}

} // namespace pathmend::batch
