// The renaming dialogue over the job's two steps: the detail report and the refusals of the
// model's read view, answers that would come from the model itself, the listing with one question
// per skin, answers that run out, and the write-back of the new names with its message when it
// does not succeed.
#include "md2/edit_skins.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "answers/byte_scan.h"
#include "md2/md2_format.h"
#include "md2/messages.h"
#include "md2/model_skins.h"
#include "model_file/skin_entry.h"
#include "model_file/skin_table.h"

namespace pathmend {

namespace {

using md2::Md2Header;
using md2::Refusal;
namespace text = md2::text;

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

constexpr std::string_view kNameIndent = "  ";
constexpr std::size_t kLongestNumber = 10; // 2^32 - 1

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

// The two lines that list one skin, "Skin[N] basedir relative filename:" and the stored name
// indented, built in place with copies of sizes known when compiled and the counted-up number,
// and written in one call. Benchmark: 397 instructions per skin at 100,000 skins, against 1,213
// with each line built as a string from a converted number and written on its own.
void buildListing(LinePair& pair, const SkinNumber& number, std::span<const unsigned char, kSkinNameSize> stored)
{
    static_assert(text::kSkinLineStart.size() + 2 * kLongestNumber + text::kSkinLineEnd.size() <= LinePair::kLineRoom);
    static_assert(kNameIndent.size() + kSkinNameSize <= LinePair::kLineRoom);
    char* out = put(pair.first(), text::kSkinLineStart);
    out = number.putAt(out);
    out = put(out, text::kSkinLineEnd);
    out = put(pair.endFirst(out), kNameIndent);
    const std::string_view name = md2::skinNameText(stored);
    if (!name.empty()) {
        byte_scan::copyShortRun(out, name.data(), name.size());
    }
    pair.endSecond(out + name.size());
}

class SkinDialogue {
public:
    SkinDialogue(ModelFile& file, std::string_view path, std::string_view openPath, LineWriters& writers,
                 AnswerInput& input)
        : path_(path)
        , openPath_(openPath)
        , writers_(writers)
        , input_(input)
        , file_(file)
        , skins_(file)
    {
    }

    int run()
    {
        writers_.printDetail(std::string(text::kOpening).append(path_));
        if (!acceptModel()) {
            return kJobDone;
        }
        // Answers read from the model itself would be its own bytes, stored over its table.
        if (file_.isStandardInput()) {
            skins_.close();
            writers_.printLine(text::kAnswersFromModel);
            return kJobDone;
        }
        // UTF-16 answers would store a byte-order mark and half-characters as names: refused
        // before any skin is listed, when the input can tell without being waited for.
        if (input_.answersAreUtf16()) {
            skins_.close();
            writers_.printLine(text::kAnswersUtf16);
            return kWriteBackFailed;
        }
        if (table_.allocate(skins_.skinCount()) != FileResult::ok) {
            skins_.close();
            std::string message(text::kNoMemoryStart);
            appendNumber(message, skins_.skinCount());
            writers_.printLine(message.append(text::kNoMemoryEnd));
            return kJobDone;
        }
        if (!askForNames()) {
            // A stored name that could not be read: the table is not known, so nothing is written.
            skins_.close();
            table_.release();
            writers_.printLine(md2::readFailureMessage(path_, skins_.failureReason()));
            return kWriteBackFailed;
        }
        if (const std::uint32_t missing = missing_; missing != 0) {
            // A script whose answers ran out did not mean to empty the rest of the names.
            skins_.close();
            table_.release();
            // Input that could not be read is told apart from input that ended, with the reason.
            if (input_.answersAreUtf16()) {
                writers_.printLine(text::kAnswersUtf16);
                return kWriteBackFailed;
            }
            if (!unstorable_.empty()) {
                std::string message(text::kUnstorableStart);
                appendNumber(message, missing);
                message.append(": ").append(unstorable_);
                writers_.printLine(message.append(text::kAnswersRanOutEnd));
                return kWriteBackFailed;
            }
            const std::string_view failure = input_.inputFailure();
            std::string message(failure.empty() ? text::kAnswersRanOutStart : text::kAnswersUnreadableStart);
            appendNumber(message, missing);
            message.append(text::kAnswersRanOutOf);
            appendNumber(message, skins_.skinCount());
            if (!failure.empty()) {
                message.append(": ").append(failure);
            }
            writers_.printLine(message.append(text::kAnswersRanOutEnd));
            return kWriteBackFailed;
        }
        const md2::WriteBack result = skins_.writeBack(table_.bytes());
        table_.release();
        if (result != md2::WriteBack::done) {
            writers_.printLine(md2::writeBackMessage(result, path_, skins_.failureReason()));
            return kWriteBackFailed;
        }
        return kJobDone;
    }

private:
    // Opens the model and reports its header as far as it was read. False when the job ends
    // here (with the file closed and the reason written).
    bool acceptModel()
    {
        const Refusal refusal = skins_.open(openPath_, md2::Access::update);
        if (refusal == Refusal::unreadable) {
            writers_.printLine(md2::readFailureMessage(path_, skins_.failureReason()));
            return false;
        }
        if (refusal != Refusal::notIdp2) {
            reportSkins(skins_.header());
        }
        if (refusal != Refusal::notIdp2 && refusal != Refusal::noSkins) {
            reportModelInfos(skins_.header());
        }
        if (refusal == Refusal::sizeUnknown) {
            // The model's name and the system's reason say more than the fixed text.
            writers_.printLine(
                std::string(text::kNoSizeStart).append(path_).append(": ").append(skins_.failureReason()));
            return false;
        }
        if (refusal != Refusal::none) {
            writers_.printLine(md2::refusalMessage(refusal));
            return false;
        }
        return true;
    }

    void reportSkins(const Md2Header& header)
    {
        std::string skin(text::kSkinInfo);
        appendNumber(skin, header.skinWidth);
        skin += 'x';
        appendNumber(skin, header.skinHeight);
        skin += 'x';
        appendNumber(skin, header.version);
        writers_.printDetail(skin);
        writers_.printDetail(withNumber(text::kTotalSkins, header.skinCount));
    }

    void reportModelInfos(const Md2Header& header)
    {
        writers_.printDetail(text::kModelInfos);
        writers_.printDetail(withNumber(text::kVertices, header.vertexCount));
        writers_.printDetail(withNumber(text::kTexCoords, header.texCoordCount));
        writers_.printDetail(withNumber(text::kTriangles, header.triangleCount));
        writers_.printDetail(withNumber(text::kGlCommands, header.glCommandCount));
        writers_.printDetail(withNumber(text::kFrames, header.frameCount));
    }

    // Lists every skin and asks for its new name. missing_ becomes the first skin whose answer
    // was missing, or 0 when every skin got one; from that skin on the skins are only listed.
    // False when a stored name could not be read: the listing and the questions stop there.
    bool askForNames()
    {
        SkinNumber number;
        LinePair listing;
        std::uint32_t& missing = missing_;
        // The table exists, so skinCount is below 2^31 and the counter cannot wrap.
        for (std::uint32_t i = 1; i <= skins_.skinCount(); ++i, number.increment()) {
            // The stored name of skin i is read just before its lines.
            const unsigned char* stored = skins_.nextName();
            if (stored == nullptr) {
                return false;
            }
            buildListing(listing, number, std::span<const unsigned char, kSkinNameSize>(stored, kSkinNameSize));
            writers_.printLines(listing);
            if (missing != 0) {
                continue;
            }
            const SkinName entry = table_.element(i);
            const FieldRead read = input_.inputField(text::kPrompt, entry);
            if (read == FieldRead::inputEnded) {
                missing = i;
            } else if (read == FieldRead::unstorable) {
                // The answers so far are kept unwritten, and the run ends as when they run out.
                missing = i;
                unstorable_ = input_.unstorableText();
            } else if (entry[kSkinNameSize - 1] != 0) {
                writers_.printLine(text::kUnterminatedName);
            }
        }
        return true;
    }

    std::string path_;     // as the messages show it
    std::string openPath_; // the entry the presence test accepted
    LineWriters& writers_;
    AnswerInput& input_;
    ModelFile& file_;
    md2::ModelSkins skins_;
    SkinTable table_;
    std::uint32_t missing_ = 0;
    std::string unstorable_; // why an answer could not be stored, when one could not
};

} // namespace

int editSkins(ModelFile& file, std::string_view shownPath, std::string_view openPath, LineWriters& writers,
              AnswerInput& input)
{
    SkinDialogue dialogue(file, shownPath, openPath, writers, input);
    return dialogue.run();
}

} // namespace pathmend
