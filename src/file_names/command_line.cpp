// Command-line splitting and wildcard expansion by the Windows convention, as pure functions over
// UTF-8 text; the platform file supplies the command line and the directory listings.
#include "file_names/command_line.h"

#include "file_names/wildcard.h"

namespace pathmend {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The program's own path: up to the first blank outside quotes, quotes dropped.
std::size_t takeProgramWord(std::string_view line, std::vector<CommandWord>& words)
{
    CommandWord word;
    bool inQuotes = false;
    std::size_t i = 0;
    for (; i < line.size() && (inQuotes || !isBlank(line[i])); ++i) {
        if (line[i] == '"') {
            inQuotes = !inQuotes;
            word.quoted = true;
        } else {
            word.text += line[i];
        }
    }
    // Pushed even when empty, as for an empty line or one that starts with a blank, so that index
    // 0 is the program's place and expandWildcards can exempt it by position.
    words.push_back(std::move(word));
    return i;
}

} // namespace

std::vector<CommandWord> splitCommandLine(std::string_view line)
{
    std::vector<CommandWord> words;
    std::size_t i = takeProgramWord(line, words);
    while (true) {
        while (i < line.size() && isBlank(line[i])) {
            ++i;
        }
        if (i >= line.size()) {
            return words;
        }
        CommandWord word;
        bool inQuotes = false;
        while (i < line.size() && (inQuotes || !isBlank(line[i]))) {
            if (line[i] == '\\') {
                std::size_t slashes = 0;
                // The whole run is counted before anything is added, since its meaning depends on
                // whether a quote follows it.
                while (i < line.size() && line[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                if (i < line.size() && line[i] == '"') {
                    word.text.append(slashes / 2, '\\');
                    // Three backslashes and a quote give one backslash and a literal quote, which
                    // is consumed here. With two, the result is one backslash, and the quote stays
                    // at `i` for the next pass to open or close a stretch.
                    if (slashes % 2 == 1) {
                        word.text += '"';
                        ++i;
                    }
                } else {
                    word.text.append(slashes, '\\');
                }
                continue;
            }
            if (line[i] == '"') {
                word.quoted = true;
                // Tested before the toggle, so that "a""b" gives a"b and the stretch stays open.
                // Outside a stretch, a pair of quotes simply opens and closes one.
                if (inQuotes && i + 1 < line.size() && line[i + 1] == '"') {
                    word.text += '"';
                    i += 2;
                    continue;
                }
                inQuotes = !inQuotes;
                ++i;
                continue;
            }
            word.text += line[i++];
        }
        // An empty word is kept too: a bare "" on the line becomes an empty argument with `quoted`
        // set.
        words.push_back(std::move(word));
    }
}

std::vector<std::string> expandWildcards(const std::vector<CommandWord>& words, const WildcardLister& lister)
{
    std::vector<std::string> arguments;
    for (std::size_t w = 0; w < words.size(); ++w) {
        const std::string& text = words[w].text;
        const std::size_t separator = text.find_last_of("/\\:");
        // The separator stays with the directory part, as the lister expects: "C:*.txt" splits
        // into "C:" and "*.txt", and "*.txt" alone has an empty directory.
        const std::size_t lastStart = separator == std::string::npos ? 0 : separator + 1;
        const std::string_view last = std::string_view(text).substr(lastStart);
        // The lister is asked last, so mayBePattern runs only for an unquoted later word whose
        // last component holds a wildcard.
        const bool pattern = w > 0 && !words[w].quoted && last.find_first_of("*?") != std::string_view::npos
            && lister.mayBePattern(text);
        if (!pattern) {
            arguments.push_back(text);
            continue;
        }
        const std::string directory = text.substr(0, lastStart);
        const std::string folded = lister.foldCase(last);
        // The count before this word's matches tells afterwards whether it added any, whatever
        // earlier words contributed.
        const std::size_t before = arguments.size();
        for (const std::string& name : lister.names(directory)) {
            if (name == "." || name == "..") {
                continue;
            }
            // Both sides go through the lister's foldCase, so the matcher compares exactly. The
            // folded forms serve only the comparison; the argument keeps the name's own letter
            // case.
            if (wildcardMatches(folded, lister.foldCase(name), {.utf8Characters = true, .ignoreCase = false})) {
                arguments.push_back(directory + name);
            }
        }
        if (arguments.size() == before) {
            arguments.push_back(text);
        }
    }
    return arguments;
}

} // namespace pathmend
