// The argument walk: switches, the model file name with its ".md2" completion, and the presence
// test, each with the line it writes.
#include "cli/argument_walk.h"

#include <cstdint>

#include "cli/banner.h"
#include "cli/messages.h"

namespace pathmend {

namespace {

// An index past the end reads as an empty string, so the walk needs a single test for both the end
// of the list and an empty argument.
std::string argumentAt(const std::vector<std::string>& arguments, std::uint8_t index)
{
    return index < arguments.size() ? arguments[index] : std::string();
}

// Returns true only when this call turned the bit on. The addition equals setting the bit because
// the bit is known to be clear at that point; a second "-v" returns false and so drops to the
// unknown-option branch of the walk.
bool setOptionBit(unsigned char& optionFlags, unsigned char bit)
{
    if ((optionFlags & bit) != 0) {
        return false;
    }
    optionFlags = static_cast<unsigned char>(optionFlags + bit);
    return true;
}

} // namespace

std::string trimSpaces(std::string_view raw)
{
    const std::size_t first = raw.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    // A non-space exists here, so the last one is found too: for "  a b " first is 2 and last is
    // 4, giving 3 characters, "a b".
    return std::string(raw.substr(first, raw.find_last_not_of(' ') - first + 1));
}

std::string normalizeArgument(std::string_view raw)
{
    std::string text = trimSpaces(raw);
    for (char& c : text) {
        // The explicit range keeps this independent of the locale and leaves bytes from 0x80 up
        // untouched, so multi-byte characters survive.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

std::string completeFileName(std::string name)
{
    // A dot in a directory part counts as well: "tank" becomes "tank.md2", but "../tank" stays as
    // it is.
    if (name.find('.') == std::string::npos) {
        name += ".md2";
    }
    return name;
}

WalkResult walkArguments(const std::vector<std::string>& arguments, unsigned char& optionFlags,
                         LineWriters& writers, const ModelFileResolver& resolve, const ShownText& shown)
{
    // Calling an empty std::function throws, hence the test before each use.
    const auto show = [&shown](std::string_view text) { return shown ? shown(text) : std::string(text); };
    WalkResult result;
    // An 8-bit index, as the walk has always had: it addresses arguments 1 to 255, and the walk
    // stops rather than wrap round to argument 0.
    std::uint8_t index = 1;
    for (;;) {
        const std::string raw = argumentAt(arguments, index);
        const std::string current = normalizeArgument(raw);
        // Empty on the first pass means no arguments were given. Later it means an argument of
        // spaces only, which the untrimmed test at the loop's end lets through. It also guarantees
        // that front() below has a character.
        if (current.empty() || current == "-h" || current == "-help") {
            showUsage(writers);
            result.end = WalkResult::End::usage;
            return result;
        }
        if ((current == "-v" || current == "-verbose") && setOptionBit(optionFlags, VERBOSE)) {
            writers.printDetail(text::kDetailOn);
        } else if ((current == "-r" || current == "-replace") && setOptionBit(optionFlags, REPLACE)) {
            writers.printDetail(text::kReplaceOn);
        } else if (current.front() == '-') {
            writers.printLine(std::string(text::kUnknownOption) + '"' + show(current) + '"');
        } else {
            // The messages show the name lower-cased; the look-up tries it as typed first.
            result.inputPath = show(completeFileName(current));
            // The walk goes on after a name is found, so with several names the last one replaces
            // the earlier ones, while the first that cannot be resolved ends the walk.
            std::optional<std::string> found = resolve(completeFileName(trimSpaces(raw)));
            result.openPath = found ? std::move(*found) : std::string();
            if (!found) {
                writers.printLine("ERROR: " + result.inputPath + std::string(text::kNotFoundSuffix));
                result.end = WalkResult::End::fileNotFound;
                return result;
            }
        }
        ++index;
        // After argument 255 the increment gives 0, which ends the loop.
        if (index == 0 || argumentAt(arguments, index).empty()) {
            break;
        }
    }
    if (result.inputPath.empty()) {
        writers.printLine(text::kNoInputFile);
        result.end = WalkResult::End::noInputFile;
        return result;
    }
    result.end = WalkResult::End::editFile;
    return result;
}

} // namespace pathmend
