// The member's window: offsets are the member's own, moved by its place in the pak, and bytes
// past its end read as zero, as past the end of a file.
#include "archive/archive_model_file.h"

#include <algorithm>
#include <cstring>

#include "archive/archive_path.h"

namespace pathmend::archive {

namespace {

// The opened archive's bytes, through the model file; every read is recorded, so that a later
// open can tell whether the directory's bytes are still the same.
class RecordingBytes final : public ArchiveBytes {
public:
    RecordingBytes(ModelFile& file, std::vector<std::pair<std::uint64_t, std::vector<unsigned char>>>* reads)
        : file_(file)
        , reads_(reads)
    {
    }
    std::uint64_t size() const override { return file_.sizeAtOpen(); }
    // True only when the whole span was filled. A short read is recorded as well, with whatever
    // the span holds after it.
    bool readAt(std::uint64_t offset, std::span<unsigned char> destination) override
    {
        const bool whole = file_.readAt(offset, destination) == destination.size();
        if (reads_ != nullptr) {
            reads_->emplace_back(offset, std::vector<unsigned char>(destination.begin(), destination.end()));
        }
        return whole;
    }

private:
    ModelFile& file_;
    // Not owned: the list belongs to the caller and must outlive this object.
    std::vector<std::pair<std::uint64_t, std::vector<unsigned char>>>* reads_; // none when not recorded
};

} // namespace

constexpr std::string_view kOutsideMember = "the bytes would reach outside the model's place in the pak";
constexpr std::string_view kZipNotRewritten =
    "a model inside a zip archive is not rewritten in place (its checksums and compression would have to be "
    "made again): unpack the archive, rewrite the loose models, and pack it again";

// Lists an archive without opening a member. `directory` is emptied when the file cannot be
// opened, and the file is closed again whether or not the directory could be parsed. An empty
// return means success.
std::string readArchiveDirectoryAt(ModelFile& file, std::string_view path, ArchiveDirectory& directory)
{
    if (file.open(path, FileAccess::readOnly) != FileResult::ok) {
        directory = {};
        return "cannot be opened";
    }
    RecordingBytes bytes(file, nullptr);
    std::string problem = readArchiveDirectory(bytes, directory);
    static_cast<void>(file.close()); // only read from
    return problem;
}

// Expects file_ to be open on the archive. The directory kept from an earlier open is reused if
// the file's state is unchanged, or else if every recorded read gives the same bytes again; only
// when both fail is it parsed anew. Returns the problem, or an empty string when directory_ and
// members_ can be used.
std::string ArchiveModelFile::readDirectory(const std::string& archivePath)
{
    const platform_file::FileState state = stateOfOpened_ ? stateOfOpened_() : platform_file::FileState{};
    const bool sameFile = archivePath == directoryPath_ && file_.sizeAtOpen() == directoryFileSize_;
    // A default-constructed state means that nothing is known about the file, so two of those
    // being equal proves nothing and the bytes are compared instead.
    if (sameFile && state != platform_file::FileState{} && state == directoryState_) {
        return {};
    }
    if (sameFile && !directoryReads_.empty()) {
        const bool same = std::all_of(directoryReads_.begin(), directoryReads_.end(), [this](const auto& read) {
            std::vector<unsigned char> now(read.second.size());
            file_.readAt(read.first, now);
            return now == read.second;
        });
        if (same) {
            // The bytes matched although the state did not: keeping the new state lets the next
            // open take the short way above.
            directoryState_ = state;
            return {};
        }
    }
    // The cache is dropped before parsing, so a failed parse cannot leave the old path standing
    // beside a directory that is no longer its own.
    directoryPath_.clear();
    directoryReads_.clear();
    members_.clear();
    RecordingBytes bytes(file_, &directoryReads_);
    std::string problem = readArchiveDirectory(bytes, directory_);
    if (problem.empty()) {
        directoryPath_ = archivePath;
        directoryFileSize_ = file_.sizeAtOpen();
        directoryState_ = state;
        for (std::size_t i = 0; i < directory_.entries.size(); ++i) {
            // The values are indexes into directory_.entries, so the map is good only together
            // with the directory it was built from; both are replaced in the same call.
            members_.emplace(memberKey(directory_.entries[i].name), i);
        }
    } else {
        directoryReads_.clear();
    }
    return problem;
}

FileResult ArchiveModelFile::openListed(std::string_view path, FileAccess access, const Listed& listed)
{
    // `listed` serves loose files only. An archive path goes through the full open, and so does a
    // call made while something is open, which gets its badCall there.
    if (mode_ != Mode::closed || splitArchivePath(path)) {
        return open(path, access);
    }
    openProblem_.clear();
    failure_.clear();
    const FileResult result = file_.openListed(path, access, listed);
    mode_ = result == FileResult::ok ? Mode::loose : Mode::closed;
    return result;
}

// Sets mode_, on which all later calls branch. It becomes something other than closed only on
// success, so a refused open can be followed by another one.
FileResult ArchiveModelFile::open(std::string_view path, FileAccess access)
{
    if (mode_ != Mode::closed) {
        return FileResult::badCall;
    }
    openProblem_.clear();
    failure_.clear();
    const std::optional<ArchivePath> inside = splitArchivePath(path);
    if (!inside) {
        const FileResult result = file_.open(path, access);
        mode_ = result == FileResult::ok ? Mode::loose : Mode::closed;
        return result;
    }
    // The archive is opened with the access asked for the member, because a pak member is later
    // written through this same handle.
    const FileResult result = file_.open(inside->archive, access);
    if (result != FileResult::ok) {
        openProblem_ = "the archive could not be opened";
        return result;
    }
    // Each refusal from here on gives notFound, with the detail left for readFailure(). The file
    // has to be closed here since mode_ is still closed, and close() would then return badCall
    // without reaching it.
    const auto refuse = [this](std::string problem) {
        openProblem_ = std::move(problem);
        static_cast<void>(file_.close()); // nothing was written
        return FileResult::notFound;
    };
    std::string problem = readDirectory(inside->archive);
    if (!problem.empty()) {
        return refuse(inside->archive + ": " + problem);
    }
    const auto found = members_.find(memberKey(inside->member));
    if (found == members_.end()) {
        return refuse(inside->archive + ": no member " + inside->member);
    }
    const ArchiveEntry* member = &directory_.entries[found->second];
    if (directory_.kind == ArchiveKind::zip) {
        // Asked for update, it is opened for reading only, as a file that refuses writing is:
        // its names can be read and compared, and a write-back fails with the reason.
        RecordingBytes bytes(file_, nullptr);
        // Unpacks the whole member into memory. These reads are not recorded: directoryReads_ must
        // hold only what the directory was parsed from.
        problem = readZipMember(bytes, directory_, *member, unpacked_);
        if (!problem.empty()) {
            return refuse(std::string(path) + ": " + problem);
        }
        static_cast<void>(file_.close()); // only read from
        memberSize_ = unpacked_.size();
        mode_ = Mode::zipMember;
        return FileResult::ok;
    }
    // The archive stays open for a pak member, and these two values turn member offsets into file
    // offsets.
    memberOffset_ = member->offset;
    memberSize_ = member->size;
    mode_ = Mode::pakMember;
    return FileResult::ok;
}

// Returns the count of real bytes and zeroes the rest of the span. In a member of 100 bytes, a
// read of 16 at offset 90 has 10 available: 10 are copied, 6 are zeroed and 10 is returned.
std::size_t ArchiveModelFile::readAt(std::uint64_t offset, std::span<unsigned char> destination)
{
    switch (mode_) {
    case Mode::loose:
        return file_.readAt(offset, destination);
    case Mode::closed:
        std::memset(destination.data(), 0, destination.size());
        return 0;
    case Mode::pakMember:
    case Mode::zipMember:
        break;
    }
    // The comparison comes first because the unsigned subtraction would wrap for an offset past
    // the end.
    const std::uint64_t available = offset < memberSize_ ? memberSize_ - offset : 0;
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(available, destination.size()));
    std::size_t got = 0;
    if (mode_ == Mode::zipMember) {
        std::copy_n(unpacked_.begin() + static_cast<std::ptrdiff_t>(offset < memberSize_ ? offset : 0), wanted,
                    destination.begin());
        got = wanted;
    } else if (wanted > 0) {
        // Cut to `wanted`, or the read would run on into whatever follows the member in the pak.
        got = file_.readAt(memberOffset_ + offset, destination.first(wanted));
    }
    std::memset(destination.data() + got, 0, destination.size() - got);
    return got;
}

FileResult ArchiveModelFile::writeAt(std::uint64_t offset, std::span<const unsigned char> bytes)
{
    switch (mode_) {
    case Mode::loose:
        return file_.writeAt(offset, bytes);
    case Mode::closed:
        return FileResult::badCall;
    case Mode::zipMember:
        failure_ = std::string(kZipNotRewritten);
        return FileResult::ioError;
    case Mode::pakMember:
        break;
    }
    // Written as a subtraction so that a huge offset plus size cannot wrap past the check. With
    // 100 bytes, writing 8 at offset 96 is refused, as 8 exceeds the 4 left.
    if (offset > memberSize_ || bytes.size() > memberSize_ - offset) {
        failure_ = std::string(kOutsideMember);
        return FileResult::ioError;
    }
    return file_.writeAt(memberOffset_ + offset, bytes);
}

FileResult ArchiveModelFile::lockForWriting(bool wait)
{
    switch (mode_) {
    case Mode::loose:
    case Mode::pakMember:
        return file_.lockForWriting(wait);
    case Mode::zipMember:
        return FileResult::ok; // nothing will be written: the writes fail with the reason
    case Mode::closed:
        break;
    }
    return FileResult::badCall;
}

FileResult ArchiveModelFile::reserve(std::uint64_t offset, std::uint64_t size)
{
    switch (mode_) {
    case Mode::loose:
        return file_.reserve(offset, size);
    case Mode::pakMember:
        if (offset > memberSize_ || size > memberSize_ - offset) {
            failure_ = std::string(kOutsideMember);
            return FileResult::ioError;
        }
        return file_.reserve(memberOffset_ + offset, size);
    case Mode::zipMember:
        failure_ = std::string(kZipNotRewritten);
        return FileResult::ioError;
    case Mode::closed:
        break;
    }
    return FileResult::badCall;
}

const std::string& ArchiveModelFile::readFailure() const
{
    // Static because a reference to it is returned.
    static const std::string kNone;
    if (!openProblem_.empty()) {
        return openProblem_;
    }
    return mode_ == Mode::zipMember ? kNone : file_.readFailure(); // the member was read whole at the open
}

FileResult ArchiveModelFile::close()
{
    // The mode is reset before the file is closed, so this object counts as closed even when
    // file_.close() reports an error. The parsed directory is kept for the next open.
    const Mode was = std::exchange(mode_, Mode::closed);
    unpacked_.clear();
    switch (was) {
    case Mode::closed:
        return FileResult::badCall;
    case Mode::zipMember:
        return FileResult::ok; // the archive was closed once the member was unpacked
    case Mode::loose:
    case Mode::pakMember:
        break;
    }
    return file_.close();
}

const std::string& ArchiveModelFile::failureReason() const
{
    return failure_.empty() ? file_.failureReason() : failure_;
}

std::uint64_t ArchiveModelFile::sizeAtOpen() const
{
    // For a pak member this is the member's length, not that of the pak around it.
    return mode_ == Mode::loose ? file_.sizeAtOpen() : memberSize_;
}

bool ArchiveModelFile::unchangedSinceOpen() const
{
    // A zip member is a copy in memory, which nothing changes; its writes fail with the reason.
    return mode_ == Mode::zipMember || ((mode_ == Mode::loose || mode_ == Mode::pakMember) && file_.unchangedSinceOpen());
}

bool ArchiveModelFile::isStandardInput() const
{
    return (mode_ == Mode::loose || mode_ == Mode::pakMember) && file_.isStandardInput();
}

} // namespace pathmend::archive
