// The model file for a path that may name a member of an archive ("pak0.pak:models/a/tris.md2").
// A loose model is opened as it is. A pak's member is a window into the pak: the pak file itself
// is opened (so the changed-file check, the sync and every failure are the pak's), its directory
// read and checked, and the member's bytes served as a file of their own; a write that would reach
// outside the member is refused. A zip member is unpacked into memory and opened for reading only,
// even when asked for update: its writes fail with the reason.
//
// The directory is read again at every open, so what is served is always what the opened file
// says; when its bytes are the same as at the last open, its parsed form is reused, and when the
// opened file's state (identity, size, modification and change times) is the same as when it was
// read, it is not read again at all.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "archive/archive_reader.h"
#include "model_file/model_file.h"
#include "model_file/platform_file.h"

namespace pathmend::archive {

// Opens the archive at `path` through `file` for reading only, reads its directory and closes it
// again. Empty on success, otherwise why not (the archive's path first).
std::string readArchiveDirectoryAt(ModelFile& file, std::string_view path, ArchiveDirectory& directory);

class ArchiveModelFile final : public ModelFile {
public:
    // What tells one state of the opened file from another (device, file number, size, times);
    // when it is the same as at the last reading of the directory, the directory is not read again.
    using StateOfOpened = std::function<platform_file::FileState()>;

    // `file` opens paths on the disk (the loose models and the archives themselves).
    // `stateOfOpened`, when given, tells the state of what `file` has open.
    explicit ArchiveModelFile(ModelFile& file, StateOfOpened stateOfOpened = {})
        : file_(file)
        , stateOfOpened_(std::move(stateOfOpened))
    {
    }

    [[nodiscard]] FileResult open(std::string_view path, FileAccess access) override;
    // A loose model as `file` opens one listed; an archive's member as open() does.
    [[nodiscard]] FileResult openListed(std::string_view path, FileAccess access, const Listed& listed) override;
    std::size_t readAt(std::uint64_t offset, std::span<unsigned char> destination) override;
    [[nodiscard]] FileResult writeAt(std::uint64_t offset, std::span<const unsigned char> bytes) override;
    // The lock of a pak member is the lock of the whole pak.
    [[nodiscard]] FileResult lockForWriting(bool wait) override;
    [[nodiscard]] FileResult reserve(std::uint64_t offset, std::uint64_t size) override;
    [[nodiscard]] FileResult close() override;
    const std::string& failureReason() const override;
    // After a failed open of an archive's member: openProblem().
    const std::string& readFailure() const override;
    std::uint64_t sizeAtOpen() const override;
    // A member's size is its directory's word: nothing to ask.
    Reach reaches(std::uint64_t end) const override { return mode_ == Mode::loose ? file_.reaches(end) : Reach::unknown; }
    // A member's identity is its archive's.
    Identity identityAtOpen() const override { return file_.identityAtOpen(); }
    const std::string& stateFailure() const override { return file_.stateFailure(); }
    [[nodiscard]] bool unchangedSinceOpen() const override;
    bool hasWrittenBytes() const override { return file_.hasWrittenBytes(); }
    [[nodiscard]] bool isStandardInput() const override;

    // Why the last open of an archive's member failed (the archive refused, no such member, a
    // member that cannot be unpacked); empty after a successful open or a loose model's.
    const std::string& openProblem() const { return openProblem_; }
    // True when the last open that succeeded was of a member of a zip archive.
    bool openedZipMember() const { return mode_ == Mode::zipMember; }

private:
    enum class Mode { closed, loose, pakMember, zipMember };

    // Reads the opened archive's directory into directory_ (reusing the last one when the bytes
    // it came from are unchanged); empty on success, otherwise why not.
    std::string readDirectory(const std::string& archivePath);

    ModelFile& file_;
    StateOfOpened stateOfOpened_;
    platform_file::FileState directoryState_; // the archive's state when its directory was read
    Mode mode_ = Mode::closed;
    std::string openProblem_;
    std::string failure_;
    std::uint64_t memberOffset_ = 0;
    std::uint64_t memberSize_ = 0;
    std::vector<unsigned char> unpacked_; // a zip member's bytes

    // The directory last read, with the archive it came from and every read that made it.
    ArchiveDirectory directory_;
    std::string directoryPath_;
    std::uint64_t directoryFileSize_ = 0;
    std::vector<std::pair<std::uint64_t, std::vector<unsigned char>>> directoryReads_;
    std::unordered_map<std::string, std::size_t> members_; // member path ("/" between components) -> entry
};

} // namespace pathmend::archive
