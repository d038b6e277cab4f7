// A walk carried into archives: an archive named as a path, or met in a directory walk when
// archives are entered, is walked as a tree of its own, and each model inside it is handed on as
// "archive:member" (archive/archive_path.h). A path of that form walks the model or the directory
// it names inside the archive.
#pragma once

#include <string>
#include <string_view>

#include "batch/model_walk.h"
#include "model_file/model_file.h"

namespace pathmend::batch {

class ArchiveWalk final : public ModelVisitor {
public:
    // `archives` opens the archives to read their directories. With `enterArchivesMet` false, an
    // archive met inside a directory is handed on to `visitor` as passed over (a rewrite without
    // --archives); an archive named as a path is always entered.
    ArchiveWalk(ModelVisitor& visitor, ModelFile& archives, WalkOptions options, bool enterArchivesMet);

    // A path given on the command line (`typed`: its letter case resolved) or on standard input.
    bool walkGiven(ModelWalk& disk, const std::string& path, bool typed);

    bool model(const std::string& path) override { return visitor_.model(path); }
    bool listedModel(const std::string& path, const file_system::Identity& listed,
                     const file_system::EntryPlace& place) override
    {
        return visitor_.listedModel(path, listed, place);
    }
    void problem(const std::string& path, std::string_view reason) override { visitor_.problem(path, reason); }
    bool archive(const std::string& path, bool named) override;

private:
    // Walks `inner` ("" for the whole archive) inside the archive at `archivePath`.
    bool walkArchive(const std::string& archivePath, const std::string& inner);

    ModelVisitor& visitor_;
    ModelFile& archives_;
    WalkOptions options_;
    bool enterArchivesMet_;
};

} // namespace pathmend::batch
