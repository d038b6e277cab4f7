// The program's arguments. On POSIX they are the bytes the shell passed. On Windows the program
// takes the command line itself, in its wide form, so that a name outside the ANSI code page
// arrives whole: it is split into words by the Windows convention and unquoted words holding a
// wildcard are expanded into the matching names, as the C runtime's start-up would, here with
// every name kept in full. Arguments are then UTF-8, the form every file call takes them in.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pathmend {

// The arguments of this process, argument 0 first (argc and argv as main received them).
std::vector<std::string> programArguments(int argc, char* argv[]);

// An argument or path as a message shows it: on POSIX its bytes; on Windows converted to the
// console's code page, "?" for each character the code page cannot show.
std::string shownArgument(std::string_view argument);

// One word of a command line and whether any part of it was quoted.
struct CommandWord {
    std::string text;
    bool quoted = false;
    bool operator==(const CommandWord&) const = default;
};

// Splits a command line (UTF-8) by the Windows convention. The first word, the program, ends at
// the first blank outside quotes and takes quotes only as grouping. In the others: blanks
// (space, tab) outside quotes end a word; a '"' starts or ends a quoted stretch, and inside one,
// '""' is a literal quote; 2n backslashes before a quote are n backslashes and the quote acts,
// 2n+1 are n backslashes and a literal quote; backslashes elsewhere are themselves.
std::vector<CommandWord> splitCommandLine(std::string_view line);

// What the wildcard expansion asks of the file system.
struct WildcardLister {
    // The entry names of a directory ("" for the current one; otherwise ending in a separator),
    // in the order the directory gives them; empty when it cannot be listed.
    std::function<std::vector<std::string>(const std::string& directory)> names;
    // A name in the form in which letter case no longer counts.
    std::function<std::string(std::string_view name)> foldCase;
    // False for a word that may not be taken as a pattern.
    std::function<bool(std::string_view word)> mayBePattern;
};

// The arguments the words stand for. Word 0 is kept. A later word that was never quoted and
// whose last component holds '*' or '?' (and may be a pattern) stands for the entries of its
// directory whose names match it, letter case aside, "?" matching one character, "*" any run,
// each with the directory part as typed, in the directory's order ("." and ".." never). A word
// that matches nothing, and every other word, stands for itself.
std::vector<std::string> expandWildcards(const std::vector<CommandWord>& words, const WildcardLister& lister);

} // namespace pathmend
