// The whole renaming job on a hostile model with hostile answers, redirected-input mode.
//
// Input layout: byte 0 holds option bits (bit 0 turns detail output on), bytes 1 and 2 the model's
// length (little-endian, cut to what the input holds), then the model's bytes, then the answer
// stream. The model is written to a temporary file, the job runs on it with the answers as its
// standard input and its output to a sink, and the file is then compared with the original.
//
// What must hold afterwards:
// - A refused file (wrong magic, no skins, a table over the header, out of reach, over the model
//   data, or not wholly inside the file) is byte for byte unchanged.
// - A run whose answers ran out (status 1) leaves the file unchanged too.
// - Otherwise only the table region skinOffset .. skinOffset + 64 x skinCount has changed; the
//   length is unchanged; each 64-byte entry is one run of non-zero name bytes followed only by
//   zero bytes.
// Which files are refused is worked out here from the header bytes, independently of the job.
//
// The work is bounded by the input: an accepted table lies inside the model, which is at most
// 65535 bytes, so no header can make one run ask more than about a thousand questions.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "answers/answer_input.h"
#include "console/line_writers.h"
#include "fuzz_support.h"
#include "md2/edit_skins.h"
#include "model_file/disk_model_file.h"

namespace {

using pathmend::fuzz::check;
using pathmend::fuzz::fail;

constexpr std::uint64_t kHeaderSize = 68;
constexpr std::uint64_t kEntrySize = 64;
constexpr std::uint64_t kFirstUnreachable = 0x7FFFFFFF;

// A 32-bit little-endian header field; bytes past the end of the file read as zero.
std::uint32_t fieldAt(std::string_view model, std::size_t offset)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        if (offset + i < model.size()) {
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>(model[offset + i])) << (8 * i);
        }
    }
    return value;
}

struct Expectation {
    bool writes = false;
    std::uint32_t skinCount = 0;
    std::uint64_t tableBegin = 0;
    std::uint64_t tableEnd = 0;
};

bool overlaps(std::uint64_t begin, std::uint64_t end, std::uint64_t otherBegin, std::uint64_t otherEnd)
{
    return begin < end && otherBegin < otherEnd && begin < otherEnd && otherBegin < end;
}

// Whether the job may write the model at all, and where.
Expectation expectationFor(std::string_view model)
{
    Expectation expected;
    if (model.size() < 4 || model.substr(0, 4) != "IDP2") {
        return expected;
    }
    const std::uint32_t frameSize = fieldAt(model, 16);
    expected.skinCount = fieldAt(model, 20);
    if (expected.skinCount == 0) {
        return expected;
    }
    const std::uint64_t skinOffset = fieldAt(model, 44);
    if (skinOffset < kHeaderSize || skinOffset >= kFirstUnreachable) {
        return expected;
    }
    expected.tableBegin = skinOffset;
    expected.tableEnd = skinOffset + kEntrySize * expected.skinCount;
    struct Section {
        std::size_t countField;
        std::size_t offsetField;
        std::uint64_t elementSize;
    };
    const Section sections[] = {
        {28, 48, 4},         // texture coordinates
        {32, 52, 12},        // triangles
        {40, 56, frameSize}, // frames
        {36, 60, 4},         // GL commands
    };
    for (const Section& section : sections) {
        const std::uint64_t begin = fieldAt(model, section.offsetField);
        const std::uint64_t end = begin + fieldAt(model, section.countField) * section.elementSize;
        if (overlaps(expected.tableBegin, expected.tableEnd, begin, end)) {
            return expected;
        }
    }
    expected.writes = expected.tableEnd <= model.size();
    return expected;
}

// The model file of every run, in a directory of its own so that concurrent fuzzers never meet;
// both go when the fuzzer exits normally.
class TemporaryModel {
public:
    TemporaryModel()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/pathmend-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            fail("cannot create a temporary directory");
        }
        directory_ = pattern;
        path_ = directory_ + "/model.md2";
    }
    ~TemporaryModel()
    {
        ::unlink(path_.c_str());
        ::rmdir(directory_.c_str());
    }
    TemporaryModel(const TemporaryModel&) = delete;
    TemporaryModel& operator=(const TemporaryModel&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string directory_;
    std::string path_;
};

const std::string& modelPath()
{
    static const TemporaryModel model;
    return model.path();
}

void writeFile(const std::string& path, std::string_view bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    check(fd >= 0, "cannot create the model file");
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        check(wrote > 0, "cannot write the model file");
        done += static_cast<std::size_t>(wrote);
    }
    ::close(fd);
}

std::string readFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    check(fd >= 0, "the model file is gone");
    std::string bytes;
    char block[65536];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        check(got >= 0, "cannot read the model file back");
        if (got == 0) {
            break;
        }
        bytes.append(block, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

void checkRewrite(std::string_view before, std::string_view after, const Expectation& expected)
{
    const auto tableBegin = static_cast<std::size_t>(expected.tableBegin);
    const auto tableEnd = static_cast<std::size_t>(expected.tableEnd);
    check(after.size() == before.size(), "the file length changed");
    check(after.substr(0, tableBegin) == before.substr(0, tableBegin), "a byte before the skin table changed");
    check(after.substr(tableEnd) == before.substr(tableEnd), "a byte after the skin table changed");
    for (std::size_t entry = tableBegin; entry < tableEnd; entry += kEntrySize) {
        const std::string_view name = after.substr(entry, kEntrySize);
        const std::size_t zero = std::min(name.find('\0'), name.size());
        check(name.find_first_not_of('\0', zero) == std::string_view::npos,
              "a written entry holds name bytes after a zero byte");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3) {
        return -1;
    }
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t modelLength = std::min<std::size_t>(fieldAt(input.substr(1, 2), 0), size - 3);
    const std::string_view model = input.substr(3, modelLength);
    const std::string_view answers = input.substr(3 + modelLength);

    const Expectation expected = expectationFor(model);

    const std::string& path = modelPath();
    writeFile(path, model);

    pathmend::fuzz::SinkConsole console;
    pathmend::LineWriters writers(console, (data[0] & 1U) != 0);
    pathmend::fuzz::MemorySource stream(answers);
    pathmend::fuzz::NoTerminal terminal;
    pathmend::StandardAnswerInput answerInput(console, terminal, stream);
    pathmend::DiskModelFile file;
    const int status = pathmend::editSkins(file, path, path, writers, answerInput);
    // On a writable, unchanged file the only run that ends with status 1 is one whose answers ran
    // out, and that one writes nothing.
    check(status == pathmend::kJobDone || (status == pathmend::kWriteBackFailed && expected.writes),
          "the job reported a failed run where it refuses the file or should succeed");

    const std::string after = readFile(path);
    if (expected.writes && status == pathmend::kJobDone) {
        checkRewrite(model, after, expected);
    } else {
        check(after == model, "a refused file changed");
    }
    return 0;
}
