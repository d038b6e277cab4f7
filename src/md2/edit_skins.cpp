#include "md2/edit_skins.h"

#include <charconv>
#include <cstdint>
#include <string>

#include "cli/messages.h"
#include "io/model_file.h"
#include "io/skin_table.h"
#include "md2/md2_format.h"

namespace pathmend {

namespace {

using md2::Md2Header;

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

class SkinJob {
public:
    SkinJob(std::string_view path, LineWriters& writers, AnswerInput& input)
        : path_(path)
        , writers_(writers)
        , input_(input)
    {
    }

    int run()
    {
        writers_.printDetail(std::string(text::kOpening).append(path_));
        file_.open(path_);
        if (!readHeader()) {
            return kJobDone;
        }
        // The seek counts positions from 1; the placement check keeps this inside 32 bits.
        const auto tablePosition = static_cast<std::int32_t>(header_.skinOffset + 1);
        file_.seek(tablePosition);
        if (table_.allocate(static_cast<std::int32_t>(header_.skinCount)) != FileResult::ok) {
            file_.close();
            std::string message(text::kNoMemoryStart);
            appendNumber(message, header_.skinCount);
            writers_.printLine(message.append(text::kNoMemoryEnd));
            return kJobDone;
        }
        askForNames();
        const bool written = writeNames(tablePosition);
        table_.release();
        if (!written) {
            std::string message(text::kWriteFailed);
            message.append(path_);
            if (!file_.failureReason().empty()) {
                message.append(": ").append(file_.failureReason());
            }
            writers_.printLine(message);
            return kWriteBackFailed;
        }
        return kJobDone;
    }

private:
    std::uint32_t readField()
    {
        std::uint32_t value = 0;
        file_.readInt32(value);
        return value;
    }

    // Reads the header in file order, reporting it in detail mode. False when the job ends here
    // (with the file closed and the reason written).
    bool readHeader()
    {
        file_.readField(header_.magic.data(), header_.magic.size());
        if (!md2::hasMd2Magic(header_)) {
            return stop(text::kNotIdp2);
        }
        header_.version = readField();
        header_.skinWidth = readField();
        header_.skinHeight = readField();
        std::string skin(text::kSkinInfo);
        appendNumber(skin, header_.skinWidth);
        skin += 'x';
        appendNumber(skin, header_.skinHeight);
        skin += 'x';
        appendNumber(skin, header_.version);
        writers_.printDetail(skin);

        header_.frameSize = readField();
        header_.skinCount = readField();
        writers_.printDetail(withNumber(text::kTotalSkins, header_.skinCount));
        if (header_.skinCount == 0) {
            return stop(text::kNoSkins);
        }

        header_.vertexCount = readField();
        writers_.printDetail(text::kModelInfos);
        writers_.printDetail(withNumber(text::kVertices, header_.vertexCount));
        header_.texCoordCount = readField();
        writers_.printDetail(withNumber(text::kTexCoords, header_.texCoordCount));
        header_.triangleCount = readField();
        writers_.printDetail(withNumber(text::kTriangles, header_.triangleCount));
        header_.glCommandCount = readField();
        writers_.printDetail(withNumber(text::kGlCommands, header_.glCommandCount));
        header_.frameCount = readField();
        writers_.printDetail(withNumber(text::kFrames, header_.frameCount));
        header_.skinOffset = readField();

        // The section offsets follow at bytes 48 to 63; they locate the data the table must
        // never be written over.
        md2::SectionOffsets sections;
        sections.texCoords = readField();
        sections.triangles = readField();
        sections.frames = readField();
        sections.glCommands = readField();
        const md2::TablePlacement placement = md2::checkTablePlacement(header_, sections);
        if (placement != md2::TablePlacement::fine) {
            return stop(placementError(placement));
        }
        return true;
    }

    bool stop(std::string_view message)
    {
        file_.close();
        writers_.printLine(message);
        return false;
    }

    void askForNames()
    {
        std::array<unsigned char, md2::kSkinNameElement> stored{};
        std::string line;
        // The table exists, so skinCount is below 2^31 and the counter cannot wrap.
        for (std::uint32_t i = 1; i <= header_.skinCount; ++i) {
            // The stored name of skin i is read just before its lines: the reads follow one
            // another from the table's start.
            file_.readField(stored.data(), stored.size());
            line.assign(text::kSkinLineStart);
            appendNumber(line, i);
            line.append(text::kSkinLineEnd);
            writers_.printLine(line);
            line.assign("  ");
            line.append(md2::skinNameText(stored.data()));
            writers_.printLine(line);

            unsigned char* element = table_.element(i);
            input_.inputField(text::kPrompt, element);
            if (element[md2::kSkinNameSize - 1] != 0) {
                writers_.printLine(text::kUnterminatedName);
            }
        }
    }

    bool writeNames(std::int32_t tablePosition)
    {
        bool written = file_.seek(tablePosition) == FileResult::ok;
        for (std::uint32_t i = 1; i <= header_.skinCount; ++i) {
            written = file_.writeField(table_.element(i), SkinTable::kElementSize) == FileResult::ok && written;
        }
        // The close is where buffered names reach the file; its failure loses them too.
        const bool closed = file_.close() == FileResult::ok;
        return written && closed;
    }

    std::string path_;
    LineWriters& writers_;
    AnswerInput& input_;
    ModelFile file_;
    SkinTable table_;
    Md2Header header_;
};

} // namespace

int editSkins(std::string_view path, LineWriters& writers, AnswerInput& input)
{
    SkinJob job(path, writers, input);
    return job.run();
}

} // namespace pathmend
