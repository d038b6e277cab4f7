// Inside an archive the walk is the same walk, on the archive's own tree; the names it hands on
// are made whole with the archive's path.
#include "batch/archive_walk.h"

#include "archive/archive_model_file.h"
#include "archive/archive_path.h"
#include "archive/archive_tree.h"

namespace pathmend::batch {

namespace {

// The walk inside one archive, its paths turned into "archive:member" names.
class InsideArchive final : public ModelVisitor {
public:
    InsideArchive(ModelVisitor& visitor, const std::string& archivePath)
        : visitor_(visitor)
        , archivePath_(archivePath)
    {
    }
    bool model(const std::string& path) override { return visitor_.model(whole(path)); }
    void problem(const std::string& path, std::string_view reason) override { visitor_.problem(whole(path), reason); }
    // An archive inside an archive is not entered.
    bool archive(const std::string& path, bool /*named*/) override { return visitor_.archive(whole(path), false); }

private:
    std::string whole(const std::string& path) const
    {
        return archive::archiveMemberPath(archivePath_, archive::memberKey(path));
    }
    ModelVisitor& visitor_;
    const std::string& archivePath_;
};

} // namespace

ArchiveWalk::ArchiveWalk(ModelVisitor& visitor, ModelFile& archives, WalkOptions options, bool enterArchivesMet)
    : visitor_(visitor)
    , archives_(archives)
    , options_(std::move(options))
    , enterArchivesMet_(enterArchivesMet)
{
}

bool ArchiveWalk::walkGiven(ModelWalk& disk, const std::string& path, bool typed)
{
    if (const std::optional<archive::ArchivePath> inside = archive::splitArchivePath(path)) {
        return walkArchive(inside->archive, inside->member);
    }
    return typed ? disk.walkTyped(path, *this) : disk.walkListed(path, *this);
}

bool ArchiveWalk::archive(const std::string& path, bool named)
{
    if (!named && !enterArchivesMet_) {
        return visitor_.archive(path, false);
    }
    return walkArchive(path, {});
}

bool ArchiveWalk::walkArchive(const std::string& archivePath, const std::string& inner)
{
    archive::ArchiveDirectory directory;
    const std::string problem = archive::readArchiveDirectoryAt(archives_, archivePath, directory);
    if (!problem.empty()) {
        visitor_.problem(archivePath, problem);
        return true;
    }
    archive::ArchiveTree tree(std::move(directory));
    InsideArchive inside(visitor_, archivePath);
    ModelWalk walk(tree, options_);
    return walk.walkListed(inner, inside);
}

} // namespace pathmend::batch
