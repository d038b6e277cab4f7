// The job's two steps: a model's header read and its table's place checked before any name is
// shown, and a filled table written back whole, after the changed-file check, with the ending
// signals held until the file is closed.
#include "md2/model_skins.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "md2/messages.h"
#include "process/process.h"

namespace pathmend::md2 {

namespace {

Refusal placementRefusal(TablePlacement placement)
{
    switch (placement) {
    case TablePlacement::overHeader:
        return Refusal::tableOverHeader;
    case TablePlacement::outOfReach:
        return Refusal::tableOutOfReach;
    case TablePlacement::overModel:
        return Refusal::tableOverModel;
    case TablePlacement::fine:
        break;
    }
    return Refusal::none;
}

// Why a header's table must not be read or written, in the order the checks are told.
Refusal refusalFor(const HeaderReading& reading, const ModelFile& file)
{
    switch (reading.end) {
    case HeaderReading::End::wrongMagic:
        return Refusal::notIdp2;
    case HeaderReading::End::noSkins:
        return Refusal::noSkins;
    case HeaderReading::End::complete:
        break;
    }
    const Refusal placement = placementRefusal(checkTablePlacement(reading.header, reading.sections));
    if (placement != Refusal::none) {
        return placement;
    }
    // Past the end the table would lengthen the file, and its count alone would decide how much
    // is asked and held in memory; inside the file, the file's size bounds both. What the first
    // read brought mostly tells already; the size is asked for only when it does not.
    switch (file.reaches(skinTableRegion(reading.header).end)) {
    case ModelFile::Reach::yes:
        return Refusal::none;
    case ModelFile::Reach::no:
        return Refusal::tablePastEnd;
    case ModelFile::Reach::unknown:
        break;
    }
    // Without the size, the system's reason is told instead.
    if (!file.stateFailure().empty()) {
        return Refusal::sizeUnknown;
    }
    if (!tableLiesWithin(reading.header, file.sizeAtOpen())) {
        return Refusal::tablePastEnd;
    }
    return Refusal::none;
}

std::uint64_t tableSize(const Md2Header& header)
{
    return std::uint64_t{header.skinCount} * kSkinNameSize;
}

} // namespace

std::string_view refusalMessage(Refusal refusal)
{
    switch (refusal) {
    case Refusal::notIdp2:
        return text::kNotIdp2;
    case Refusal::noSkins:
        return text::kNoSkins;
    case Refusal::tableOverHeader:
        return text::kTableOverHeader;
    case Refusal::tableOutOfReach:
        return text::kTableOutOfReach;
    case Refusal::tableOverModel:
        return text::kTableOverModel;
    case Refusal::sizeUnknown:
        return text::kSizeUnknown;
    case Refusal::tablePastEnd:
        return text::kTablePastEnd;
    case Refusal::unreadable:
        return text::kUnreadable;
    case Refusal::none:
        break;
    }
    return {};
}

ModelSkins::ModelSkins(ModelFile& file)
    : file_(file)
{
}

ModelSkins::~ModelSkins()
{
    close();
}

Refusal ModelSkins::open(std::string_view openPath, Access access, const ModelFile::Listed& listed)
{
    close();
    header_ = {};
    nextName_ = 0;
    namesBeforeLock_ = 0;
    dropBlock();
    locked_ = false;
    readBeforeLock_ = false;
    readDigest_ = {};
    access_ = access;
    failureReason_.clear();
    // A file that cannot be opened or read is said so with the system's reason: its missing
    // bytes are not its content, and taking them for a wrong magic would hide why.
    open_ = (listed.identity == ModelFile::Identity{} ? file_.open(openPath, access)
                                                      : file_.openListed(openPath, access, listed))
        == FileResult::ok;
    std::array<unsigned char, kHeaderSize> bytes{};
    if (open_) {
        file_.readAt(0, bytes);
    }
    if (!open_ || !file_.readFailure().empty()) {
        failureReason_ = file_.readFailure();
        close();
        return Refusal::unreadable;
    }
    const HeaderReading reading = parseHeader(bytes);
    header_ = reading.header;
    const Refusal refusal = refusalFor(reading, file_);
    if (refusal == Refusal::sizeUnknown) {
        failureReason_ = file_.stateFailure();
    }
    if (refusal != Refusal::none) {
        close();
    }
    return refusal;
}

bool ModelSkins::readNextName(SkinName entry)
{
    const unsigned char* name = nextName();
    if (name == nullptr) {
        std::memset(entry.data(), 0, entry.size());
        return false;
    }
    std::memcpy(entry.data(), name, kSkinNameSize);
    return true;
}

const unsigned char* ModelSkins::nextNameFromFile()
{
    // What a name past the last entry, or of no model, reads as.
    static constexpr std::array<unsigned char, kSkinNameSize> kNoName{};
    if (!open_ || nextName_ >= header_.skinCount) {
        return kNoName.data();
    }
    if (blockTaken_ == blockNames_) {
        readNextBlock();
    }
    const unsigned char* name = block_.data() + std::size_t{blockTaken_} * kSkinNameSize;
    const bool good = blockTaken_ < blockGood_;
    ++blockTaken_;
    ++nextName_;
    if (!locked_) {
        readBeforeLock_ = true;
    }
    if (!good) {
        failureReason_ = file_.readFailure();
        return nullptr;
    }
    return name;
}

void ModelSkins::dropBlock()
{
    blockNames_ = 0;
    blockTaken_ = 0;
    blockGood_ = 0;
    blockDigested_ = 0;
}

void ModelSkins::readNextBlock()
{
    digestNamesTaken();
    const std::uint32_t names = std::min<std::uint32_t>(kBlockNames, header_.skinCount - nextName_);
    const std::size_t size = std::size_t{names} * kSkinNameSize;
    const bool failedBefore = !file_.readFailure().empty();
    const std::size_t got =
        file_.readAt(header_.skinOffset + std::uint64_t{nextName_} * kSkinNameSize, std::span(block_).first(size));
    blockNames_ = names;
    blockTaken_ = 0;
    blockDigested_ = 0;
    // A failed read leaves zeros behind: the names it brought whole before the failure are the
    // file's, the one it stopped in and those after it are not. A file that ended early gives
    // zeros for names, as a read of each would.
    if (file_.readFailure().empty()) {
        blockGood_ = names;
    } else {
        blockGood_ = failedBefore ? 0 : static_cast<std::uint32_t>(got / kSkinNameSize);
    }
}

void ModelSkins::digestNamesTaken()
{
    if (blockDigested_ < blockTaken_ && !locked_) {
        readDigest_.add(std::span(block_).subspan(std::size_t{blockDigested_} * kSkinNameSize,
                                                  std::size_t{blockTaken_ - blockDigested_} * kSkinNameSize));
    }
    blockDigested_ = blockTaken_;
}

void ModelSkins::noteRead(std::span<const unsigned char> bytes)
{
    if (!locked_) {
        readBeforeLock_ = true;
        readDigest_.add(bytes);
    }
}

bool ModelSkins::readAllNames(std::span<unsigned char> table)
{
    if (!open_ || table.size() != tableSize(header_)) {
        failureReason_ = "the skin table is not open";
        return false;
    }
    // The table lies inside the file (checked at the open), so every byte of it must come.
    const bool whole = file_.readAt(header_.skinOffset, table) == table.size();
    if (nextName_ == 0) {
        noteRead(table);
        nextName_ = header_.skinCount;
    }
    if (!noteReadFailure()) {
        return false;
    }
    if (!whole) {
        failureReason_ = "the file ended before its skin table";
        return false;
    }
    return true;
}

bool ModelSkins::noteReadFailure()
{
    if (file_.readFailure().empty()) {
        return true;
    }
    failureReason_ = file_.readFailure();
    return false;
}

WriteBack ModelSkins::lock(bool wait)
{
    if (locked_) {
        return WriteBack::done;
    }
    if (!open_) {
        return refuseWriteBack("the model is not open");
    }
    switch (file_.lockForWriting(wait)) {
    case FileResult::ok:
        // The names handed out so far were read before the lock; those left in the block may be
        // older than the file now, so they are read again, under it.
        digestNamesTaken();
        dropBlock();
        namesBeforeLock_ = nextName_;
        locked_ = true;
        // The names read before the lock are read again under it at once: a table changed
        // meanwhile is not the one they were read from, and a caller that records them (the
        // undo journal) records only names the file still holds.
        if (readBeforeLock_) {
            if (!tableAsRead()) {
                close();
                return WriteBack::fileChanged;
            }
            readBeforeLock_ = false;
        }
        return WriteBack::done;
    case FileResult::inUse:
        if (wait) {
            close();
        }
        return WriteBack::inUse;
    case FileResult::badCall:
        return refuseWriteBack("the model was opened for reading only");
    default:
        break;
    }
    return refuseWriteBack("it could not be locked: " + file_.failureReason());
}

void ModelSkins::TableDigest::mix(std::uint64_t& first, std::uint64_t& second, const unsigned char* pair)
{
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::memcpy(&low, pair, sizeof low);
    std::memcpy(&high, pair + sizeof low, sizeof high);
    // Two 64-bit hashes of different kinds over the same words: a change that one of them
    // misses by chance the other does not. The first, a multiply after each word, carries a
    // change only towards the high bits; the second's turn between the two words of a pair
    // brings the high bits down again, and its multiply after the pair spreads them up. Each
    // step takes a word or a pair in a way that can be undone, so a table that differs in one
    // word always gives another digest. Benchmark: 516 instructions per skin at 100,000 skins,
    // against 524 with the turn and a multiply after every word.
    first = (first ^ low) * 0x100000001b3U;
    first = (first ^ high) * 0x100000001b3U;
    second = (std::rotl(second + low, 29) ^ high) * 0x9E3779B97F4A7C15U;
}

void ModelSkins::TableDigest::add(std::span<const unsigned char> bytes)
{
    std::size_t at = 0;
    // A pair begun by the piece before is finished first.
    while (pendingBytes_ != 0 && at < bytes.size()) {
        pending_[pendingBytes_++] = bytes[at++];
        if (pendingBytes_ == kPair) {
            mix(first_, second_, pending_.data());
            // Cleared, so that two digests of the same bytes compare equal whatever pieces left
            // bytes behind in it.
            pending_ = {};
            pendingBytes_ = 0;
        }
    }
    // The whole pairs in local copies of the two hashes: stored through the object, each pair
    // would cost a store and a load of both, the bytes' type letting them alias it.
    std::uint64_t first = first_;
    std::uint64_t second = second_;
    // A whole entry's four pairs in one unrolled step, then the pairs left.
    for (; at + kSkinNameSize <= bytes.size(); at += kSkinNameSize) {
        for (std::size_t pair = 0; pair < kSkinNameSize; pair += kPair) {
            mix(first, second, bytes.data() + at + pair);
        }
    }
    for (; at + kPair <= bytes.size(); at += kPair) {
        mix(first, second, bytes.data() + at);
    }
    first_ = first;
    second_ = second;
    while (at < bytes.size()) {
        pending_[pendingBytes_++] = bytes[at++];
    }
}

bool ModelSkins::tableAsRead()
{
    // The names not read yet are taken in as they stand before the lock: only those read before
    // it can have been acted on.
    // Pieces small enough that each is copied in vector moves rather than by the string copy
    // the C library uses for large blocks (one step a byte as the instruction count goes).
    constexpr std::size_t kPiece = std::size_t{32} * kSkinNameSize;
    std::vector<unsigned char> piece;
    TableDigest now;
    const std::uint64_t readBytes = std::uint64_t{namesBeforeLock_} * kSkinNameSize;
    for (std::uint64_t done = 0; done < readBytes;) {
        piece.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, readBytes - done)));
        if (file_.readAt(header_.skinOffset + done, piece) != piece.size()) {
            return false;
        }
        now.add(piece);
        done += piece.size();
    }
    return now == readDigest_;
}

WriteBack ModelSkins::writeBack(std::span<const unsigned char> table)
{
    if (!open_) {
        return refuseWriteBack("the model is not open");
    }
    if (access_ != Access::update) {
        return refuseWriteBack("the model was opened for reading only");
    }
    if (table.size() != tableSize(header_)) {
        return refuseWriteBack("the new table does not match the model's skin count");
    }
    if (const WriteBack locked = lock(); locked != WriteBack::done) {
        return locked;
    }
    // The answers may have taken long; a file replaced or rewritten meanwhile is not the model
    // that was read, and the table's place in it is unknown. Under the lock no other run can
    // change it any more; the lock read the table again too (lock()), since a rewrite within the
    // same tick of the clock leaves the file's times as they were.
    if (!file_.unchangedSinceOpen()) {
        close();
        return WriteBack::fileChanged;
    }
    bool reserved = false;
    bool written = false;
    bool closed = false;
    {
        // From the first change to the file until the close, a signal that would end the run
        // waits: the table is then either as it was or wholly rewritten.
        const HeldEndingSignals held;
        // What the system can tell beforehand of a write that would stop part way (a file-size
        // limit, a device with no room for the table's holes) leaves the table as it is.
        reserved = file_.reserve(header_.skinOffset, table.size()) == FileResult::ok;
        written = reserved && file_.writeAt(header_.skinOffset, table) == FileResult::ok;
        // The close is where buffered names reach the file and its storage; its failure loses
        // them too.
        closed = file_.close() == FileResult::ok;
        open_ = false;
        dropBlock();
        locked_ = false;
    }
    failureReason_ = file_.failureReason();
    if (written && closed) {
        return WriteBack::done;
    }
    return reserved && file_.hasWrittenBytes() ? WriteBack::failedPartly : WriteBack::failed;
}

WriteBack ModelSkins::refuseWriteBack(std::string_view reason)
{
    close();
    failureReason_ = reason;
    return WriteBack::failed;
}

const std::string& ModelSkins::failureReason() const
{
    return failureReason_;
}

void ModelSkins::close()
{
    if (open_) {
        // Nothing was written through this file, so its close has nothing to lose.
        static_cast<void>(file_.close());
        open_ = false;
        dropBlock();
        locked_ = false;
    }
}

std::string readFailureMessage(std::string_view shownPath, std::string_view reason)
{
    return std::string(text::kReadFailed).append(shownPath).append(": ").append(reason);
}

std::string writeBackMessage(WriteBack result, std::string_view shownPath, std::string_view reason)
{
    switch (result) {
    case WriteBack::done:
        return {};
    case WriteBack::fileChanged:
        return std::string(text::kChangedStart).append(shownPath).append(text::kChangedEnd);
    case WriteBack::inUse:
        return std::string(text::kChangedStart).append(shownPath).append(text::kInUseEnd);
    case WriteBack::failed:
    case WriteBack::failedPartly:
        break;
    }
    std::string message(text::kWriteFailed);
    message.append(shownPath);
    if (!reason.empty()) {
        message.append(": ").append(reason);
    }
    if (result == WriteBack::failedPartly) {
        message.append(text::kPartlyRewritten);
    }
    return message;
}

} // namespace pathmend::md2
