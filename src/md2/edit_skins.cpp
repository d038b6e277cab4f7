// The renaming job from the header to the write-back: the detail report, the refusals, the
// listing with one question per skin, and the new names written over the table in one piece,
// unless the file changed meanwhile, with ending signals held until the file is closed.
#include "md2/edit_skins.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "io/byte_scan.h"
#include "io/process.h"
#include "io/skin_entry.h"
#include "io/skin_table.h"
#include "md2/md2_format.h"
#include "md2/messages.h"

namespace pathmend {

namespace {

using md2::HeaderReading;
using md2::Md2Header;
namespace text = md2::text;

// Until the write-back, the job goes on whatever the model file answers: a file that did not
// open, or a read that fails or ends early, leaves zero bytes behind, and the header checks then
// turn the file away or the stored names show as empty. Only the write-back's results count.
void ignore(FileResult /*result*/) {}

void appendNumber(std::string& line, std::uint32_t value)
{
    char digits[16];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), value);
    line.append(digits, result.ptr);
}

std::string withNumber(std::string_view label, std::uint32_t value)
{
    std::string line(label);
    appendNumber(line, value);
    return line;
}

std::string_view placementError(md2::TablePlacement placement)
{
    switch (placement) {
    case md2::TablePlacement::overHeader:
        return text::kTableOverHeader;
    case md2::TablePlacement::outOfReach:
        return text::kTableOutOfReach;
    case md2::TablePlacement::overModel:
        return text::kTableOverModel;
    case md2::TablePlacement::fine:
        break;
    }
    return {};
}

constexpr std::string_view kNameIndent = "  ";
constexpr std::size_t kLongestNumber = 10; // 2^32 - 1
// Room for the two listing lines of one skin, line ends included.
constexpr std::size_t kListingRoom = text::kSkinLineStart.size() + kLongestNumber + text::kSkinLineEnd.size()
    + kLineEnd.size() + kNameIndent.size() + kSkinNameSize + kLineEnd.size();

char* put(char* out, std::string_view bytes)
{
    std::memcpy(out, bytes.data(), bytes.size());
    return out + bytes.size();
}

// The skin number as decimal text, counted up by one from skin to skin: far cheaper than
// converting each of a million numbers anew.
class SkinNumber {
public:
    // Counts from 1.
    SkinNumber() { digits_[kLongestNumber - 1] = '1'; }

    std::string_view text() const { return {digits_.data() + start_, kLongestNumber - start_}; }

    // Writes the digits at `out` and returns the end of them. Always copies kLongestNumber bytes
    // (the digits and what follows them in the padded array), so `out` needs that much room.
    char* putAt(char* out) const
    {
        std::memcpy(out, digits_.data() + start_, kLongestNumber);
        return out + (kLongestNumber - start_);
    }

    // At most 2^31 - 1 skins, so the digits never run out.
    void increment()
    {
        std::size_t at = kLongestNumber;
        while (at > start_ && digits_[at - 1] == '9') {
            digits_[--at] = '0';
        }
        if (at == start_) {
            digits_[--start_] = '1';
        } else {
            ++digits_[at - 1];
        }
    }

private:
    // The digits end at kLongestNumber; the padding after them lets putAt() copy a fixed size.
    std::array<char, 2 * kLongestNumber> digits_{};
    std::size_t start_ = kLongestNumber - 1;
};

class SkinJob {
public:
    SkinJob(ModelFile& file, std::string_view path, std::string_view openPath, LineWriters& writers,
            AnswerInput& input)
        : path_(path)
        , openPath_(openPath)
        , writers_(writers)
        , input_(input)
        , file_(file)
    {
    }

    int run()
    {
        writers_.printDetail(std::string(text::kOpening).append(path_));
        ignore(file_.open(openPath_));
        if (!acceptHeader()) {
            return kJobDone;
        }
        // The seek counts positions from 1; the placement check keeps this inside 32 bits.
        const auto tablePosition = static_cast<std::int32_t>(header_.skinOffset + 1);
        // Answers read from the model itself would be its own bytes, stored over its table.
        if (file_.isStandardInput()) {
            stop(text::kAnswersFromModel);
            return kJobDone;
        }
        ignore(file_.seek(tablePosition));
        if (table_.allocate(static_cast<std::int32_t>(header_.skinCount)) != FileResult::ok) {
            ignore(file_.close());
            std::string message(text::kNoMemoryStart);
            appendNumber(message, header_.skinCount);
            writers_.printLine(message.append(text::kNoMemoryEnd));
            return kJobDone;
        }
        if (const std::uint32_t missing = askForNames(); missing != 0) {
            // A script whose answers ran out did not mean to empty the rest of the names.
            ignore(file_.close());
            table_.release();
            std::string message(text::kAnswersRanOutStart);
            appendNumber(message, missing);
            message.append(text::kAnswersRanOutOf);
            appendNumber(message, header_.skinCount);
            writers_.printLine(message.append(text::kAnswersRanOutEnd));
            return kWriteBackFailed;
        }
        const WriteBack writeBack = writeNames(tablePosition);
        table_.release();
        if (writeBack != WriteBack::done) {
            writers_.printLine(writeBackError(writeBack));
            return kWriteBackFailed;
        }
        return kJobDone;
    }

private:
    // Reads and reports the header, then checks where its table lies. False when the job ends
    // here (with the file closed and the reason written).
    bool acceptHeader()
    {
        // One byte more for the terminator the field read stores after the 68 bytes.
        std::array<unsigned char, md2::kHeaderSize + 1> bytes{};
        ignore(file_.readField(bytes.data(), bytes.size()));
        const HeaderReading reading = md2::parseHeader(std::span(bytes).first(md2::kHeaderSize));
        header_ = reading.header;
        if (reading.end == HeaderReading::End::wrongMagic) {
            return stop(text::kNotIdp2);
        }
        reportSkins();
        if (reading.end == HeaderReading::End::noSkins) {
            return stop(text::kNoSkins);
        }
        reportModelInfos();
        const md2::TablePlacement placement = md2::checkTablePlacement(header_, reading.sections);
        if (placement != md2::TablePlacement::fine) {
            return stop(placementError(placement));
        }
        // The size the next check needs: when it could not be read, the system's reason says why.
        if (!file_.stateFailure().empty()) {
            return stop(std::string(text::kNoSizeStart).append(path_).append(": ").append(file_.stateFailure()));
        }
        // Past the end the table would lengthen the file, and its count alone would decide how
        // much is asked and held in memory; inside the file, the file's size bounds both.
        if (!md2::tableLiesWithin(header_, file_.sizeAtOpen())) {
            return stop(text::kTablePastEnd);
        }
        return true;
    }

    void reportSkins()
    {
        std::string skin(text::kSkinInfo);
        appendNumber(skin, header_.skinWidth);
        skin += 'x';
        appendNumber(skin, header_.skinHeight);
        skin += 'x';
        appendNumber(skin, header_.version);
        writers_.printDetail(skin);
        writers_.printDetail(withNumber(text::kTotalSkins, header_.skinCount));
    }

    void reportModelInfos()
    {
        writers_.printDetail(text::kModelInfos);
        writers_.printDetail(withNumber(text::kVertices, header_.vertexCount));
        writers_.printDetail(withNumber(text::kTexCoords, header_.texCoordCount));
        writers_.printDetail(withNumber(text::kTriangles, header_.triangleCount));
        writers_.printDetail(withNumber(text::kGlCommands, header_.glCommandCount));
        writers_.printDetail(withNumber(text::kFrames, header_.frameCount));
    }

    bool stop(std::string_view message)
    {
        ignore(file_.close());
        writers_.printLine(message);
        return false;
    }

    // Lists every skin and asks for its new name. Returns the first skin whose answer was
    // missing, or 0 when every skin got one; from that skin on the skins are only listed.
    std::uint32_t askForNames()
    {
        std::array<unsigned char, kSkinEntrySize> stored{};
        SkinNumber number;
        std::uint32_t missing = 0;
        // The table exists, so skinCount is below 2^31 and the counter cannot wrap.
        for (std::uint32_t i = 1; i <= header_.skinCount; ++i, number.increment()) {
            // The stored name of skin i is read just before its lines: the reads follow one
            // another from the table's start.
            ignore(file_.readField(stored.data(), stored.size()));
            listSkin(number, stored);
            if (missing != 0) {
                continue;
            }
            const SkinName entry = table_.element(i);
            if (input_.inputField(text::kPrompt, entry) == FieldRead::inputEnded) {
                missing = i;
            } else if (entry[kSkinNameSize - 1] != 0) {
                writers_.printLine(text::kUnterminatedName);
            }
        }
        return missing;
    }

    // The two lines that show a skin's number and its stored name.
    void listSkin(const SkinNumber& number, const std::array<unsigned char, kSkinEntrySize>& stored)
    {
        const std::span<char> room = writers_.lineSpace(kListingRoom);
        if (room.empty()) {
            line_.assign(text::kSkinLineStart);
            line_.append(number.text());
            line_.append(text::kSkinLineEnd);
            writers_.printLine(line_);
            line_.assign(kNameIndent);
            line_.append(md2::skinNameText(stored));
            writers_.printLine(line_);
            return;
        }
        // Output to a file or pipe: the same bytes, built straight into the output buffer.
        char* out = put(room.data(), text::kSkinLineStart);
        out = number.putAt(out);
        out = put(out, text::kSkinLineEnd);
        out = put(out, kLineEnd);
        out = put(out, kNameIndent);
        const std::string_view name = md2::skinNameText(stored);
        if (!name.empty()) {
            byte_scan::copyShortRun(out, stored.data(), name.size());
            out += name.size();
        }
        out = put(out, kLineEnd);
        writers_.keepLines(static_cast<std::size_t>(out - room.data()));
    }

    enum class WriteBack {
        done,
        fileChanged,  // nothing written: the path no longer names the file as it was opened
        failed,       // nothing of the new table reached the file
        failedPartly, // some of it may have
    };

    WriteBack writeNames(std::int32_t tablePosition)
    {
        // The answers may have taken long; a file replaced or rewritten meanwhile is not
        // the model that was listed, and the table's place in it is unknown.
        if (!file_.unchangedSinceOpen()) {
            ignore(file_.close());
            return WriteBack::fileChanged;
        }
        // From the seek until the close, a signal that would end the run waits: the table is
        // then either as it was or wholly rewritten.
        const HeldEndingSignals held;
        // The table is written whole, as it lies in the file; after a failed seek nothing is
        // written at all.
        const bool written =
            file_.seek(tablePosition) == FileResult::ok && file_.writeBlock(table_.bytes()) == FileResult::ok;
        // The close is where buffered names reach the file and its storage; its failure loses
        // them too.
        const bool closed = file_.close() == FileResult::ok;
        if (written && closed) {
            return WriteBack::done;
        }
        return file_.hasWrittenBytes() ? WriteBack::failedPartly : WriteBack::failed;
    }

    std::string writeBackError(WriteBack writeBack) const
    {
        if (writeBack == WriteBack::fileChanged) {
            return std::string(text::kChangedStart).append(path_).append(text::kChangedEnd);
        }
        std::string message(text::kWriteFailed);
        message.append(path_);
        if (!file_.failureReason().empty()) {
            message.append(": ").append(file_.failureReason());
        }
        if (writeBack == WriteBack::failedPartly) {
            message.append(text::kPartlyRewritten);
        }
        return message;
    }

    std::string path_;     // as the messages show it
    std::string openPath_; // the entry the presence test accepted
    LineWriters& writers_;
    AnswerInput& input_;
    ModelFile& file_;
    SkinTable table_;
    Md2Header header_;
    std::string line_; // a listing line being built for a terminal, its storage reused
};

} // namespace

int editSkins(ModelFile& file, std::string_view shownPath, std::string_view openPath, LineWriters& writers,
              AnswerInput& input)
{
    SkinJob job(file, shownPath, openPath, writers, input);
    return job.run();
}

} // namespace pathmend
