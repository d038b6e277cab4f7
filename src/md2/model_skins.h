// The renaming job's two steps, callable by any front end with or without a dialogue: open a
// model and read its header and stored skin names with every placement check, and write a filled
// skin table back with every safeguard (held ending signals, the changed-file check, the sync
// before the close, the partial-write report).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "md2/md2_format.h"
#include "model_file/model_file.h"
#include "model_file/skin_entry.h"

namespace pathmend::md2 {

// Why a model's skin table is not read. Each refusal but `none` has a fixed message
// (refusalMessage), the same that the interactive program prints.
enum class Refusal {
    none,
    notIdp2,         // wrong magic (or a file too short to hold one)
    unreadable,      // the file could not be opened or read (failureReason() gives the system's
                     // reason; readFailureMessage() the message)
    noSkins,         // the header says it has no skins
    tableOverHeader, // the table would overwrite the header
    tableOutOfReach, // the table's place does not fit the file's 32-bit offsets
    tableOverModel,  // the table would overwrite the model data
    sizeUnknown,     // the file's size could not be read (failureReason() gives the system's reason)
    tablePastEnd,    // the table does not lie wholly inside the file
};

std::string_view refusalMessage(Refusal refusal);

// readOnly: the file is never opened for writing (list and check); update: opened for reading
// and writing, for a write-back.
using Access = FileAccess;

// How a write-back ended.
enum class WriteBack {
    done,
    fileChanged,  // nothing written: the path no longer names the file as it was opened, or
                  // its table is no longer the one read
    inUse,        // nothing written: another run held the model's lock all the while
    failed,       // nothing of the new table reached the file
    failedPartly, // some of it may have
};

// A model opened through a ModelFile with its header read and its table's placement checked.
// The file stays open from a successful open() until writeBack() or close().
class ModelSkins {
public:
    explicit ModelSkins(ModelFile& file);
    ~ModelSkins();
    ModelSkins(const ModelSkins&) = delete;
    ModelSkins& operator=(const ModelSkins&) = delete;
    ModelSkins(ModelSkins&&) = delete;
    ModelSkins& operator=(ModelSkins&&) = delete;

    // What the names read before the lock add up to, entry by entry in table order, and what the
    // table read again under the lock adds up to. It takes the bytes sixteen at a time, whatever
    // pieces they come in: the same bytes give the same digest however they were read.
    class TableDigest {
    public:
        void add(std::span<const unsigned char> bytes);
        bool operator==(const TableDigest&) const = default;

    private:
        static constexpr std::size_t kPair = 2 * sizeof(std::uint64_t);
        static void mix(std::uint64_t& first, std::uint64_t& second, const unsigned char* pair);

        std::uint64_t first_ = 0xcbf29ce484222325U;
        std::uint64_t second_ = 0x84222325cbf29ce4U;
        std::array<unsigned char, kPair> pending_{}; // the bytes of a pair not yet whole
        std::size_t pendingBytes_ = 0;              // how many, fewer than sixteen
    };

    // Opens `openPath`, reads the header and checks where its table lies. On any refusal the file
    // is closed again. header() holds the fields read so far even after a refusal (zero where
    // the reading stopped), so a caller can report them. `listed`, when its identity is not all
    // zero, is what a directory listing has just said of the path (ModelFile::openListed).
    Refusal open(std::string_view openPath, Access access, const ModelFile::Listed& listed = {});
    const Md2Header& header() const { return header_; }
    std::uint32_t skinCount() const { return header_.skinCount; }
    // The file the steps work on.
    const ModelFile& file() const { return file_; }
    // The opened file's identity and its size at the open.
    ModelFile::Identity identity() const { return file_.identityAtOpen(); }
    std::uint64_t sizeAtOpen() const { return file_.sizeAtOpen(); }

    // The stored names one at a time, in table order from the first: `entry` gets the 64 bytes
    // exactly as stored (zeros where the file had none; all zeros after the last entry or when
    // no model is open). False when the read failed: the zeros are not the model's, and
    // failureReason() gives the system's reason.
    [[nodiscard]] bool readNextName(SkinName entry);
    // The same without a copy: the next stored name where it lies in memory, valid until the
    // next call or the close; nullptr when the read failed (failureReason() says why). The usual
    // case, a name in the block read ahead, is defined here, so that where the names are read it
    // is a compare and an addition. Benchmark: 493 instructions per skin at 100,000 skins, against
    // 499 with each name copied out of the block.
    [[nodiscard]] const unsigned char* nextName()
    {
        if (blockTaken_ < blockGood_) {
            const unsigned char* name = block_.data() + std::size_t{blockTaken_} * kSkinNameSize;
            ++blockTaken_;
            ++nextName_;
            readBeforeLock_ = readBeforeLock_ || !locked_;
            return name;
        }
        return nextNameFromFile();
    }    // The whole stored table at once: `table` must hold skinCount() x 64 bytes. False when the
    // table could not be read whole (failureReason() says why).
    [[nodiscard]] bool readAllNames(std::span<unsigned char> table);

    // Takes the model's lock for the write-back (Access::update only), with `wait` waiting a few
    // seconds for another run that holds it: done, inUse, or failed with the system's reason.
    // The lock lasts until the write-back closes the file. Names read from here on are read under
    // the lock. inUse after a wait closes the file; after a single try (`wait` false) it stays
    // open, for a wait later. true when the lock is held.
    WriteBack lock(bool wait = true);
    bool locked() const { return locked_; }

    // Writes `table` (skinCount() x 64 bytes, as the file lays it out) over the skin table, then
    // syncs and closes the file. The lock is taken first if it is not held yet; then the file
    // must still be the one opened and, where names were read before the lock, its table must
    // still hold exactly those names (read again under the lock), or nothing is written
    // (fileChanged). Needs Access::update: a model opened for reading only, one not
    // open, or a table of another size is not written at all (WriteBack::failed, with the reason
    // in failureReason()). The file is closed whatever the outcome.
    WriteBack writeBack(std::span<const unsigned char> table);
    // The system's reason for the last failed write-back, for a model that could not be read
    // (Refusal::unreadable, readNextName, readAllNames), or for a size that could not be read
    // (Refusal::sizeUnknown); otherwise empty.
    const std::string& failureReason() const;

    // Closes the file without writing; harmless when it is not open.
    void close();

private:
    // False, with the file's reason kept, when a read since the open failed.
    bool noteReadFailure();
    // The reason a write-back that was never tried gives.
    WriteBack refuseWriteBack(std::string_view reason);
    // nextName() past the names in the block: the next block read, or zeros.
    const unsigned char* nextNameFromFile();
    // Forgets the names in the block, so that the next name is read from the file.
    void dropBlock();
    // Reads the next names into the block, up to kBlockNames of them.
    void readNextBlock();
    // Adds the names handed out from the block and not yet added to the digest, when they were
    // read before the lock.
    void digestNamesTaken();
    // Reads the names read before the lock again, in pieces, and tells whether they are what
    // was read before.
    bool tableAsRead();
    void noteRead(std::span<const unsigned char> bytes);


    ModelFile& file_;
    Md2Header header_;
    Access access_ = Access::readOnly;
    bool open_ = false;
    std::uint32_t nextName_ = 0; // the entry readNextName() reads next, from 0
    std::uint32_t namesBeforeLock_ = 0; // how many names were read when the lock was taken
    // The names come from the file a block at a time, one read for many of them: 32 names are a
    // piece the file copies in vector moves. Benchmark: 544 instructions per skin at 100,000
    // skins, against 585 with a read of each name.
    static constexpr std::uint32_t kBlockNames = 32;
    std::array<unsigned char, std::size_t{kBlockNames} * kSkinNameSize> block_{};
    std::uint32_t blockNames_ = 0;    // how many the block holds
    std::uint32_t blockTaken_ = 0;    // how many of them readNextName() handed out
    std::uint32_t blockGood_ = 0;     // how many of them the read brought whole
    std::uint32_t blockDigested_ = 0; // how many of them the digest has
    bool locked_ = false;
    bool readBeforeLock_ = false; // names were read before the lock was taken
    TableDigest readDigest_;     // of the names read before the lock, from the first on
    std::string failureReason_;
};

// "ERROR: Could not read PATH: reason", for a model whose bytes could not be read.
std::string readFailureMessage(std::string_view shownPath, std::string_view reason);

// The message for a write-back that did not end in `done`, naming the model `shownPath`:
// "ERROR: Could not write the new names to PATH[: reason][; the skin table is partly rewritten]",
// "ERROR: PATH changed during the run; the new names were not written" or
// "ERROR: PATH is in use by another run; the new names were not written".
std::string writeBackMessage(WriteBack result, std::string_view shownPath, std::string_view reason);

} // namespace pathmend::md2
