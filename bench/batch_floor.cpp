// The floor pathmend-batch is measured against: the same jobs over a tree of models with the
// fewest system calls this benchmark knows of, printing the same bytes on standard output.
//
//   batch_floor list [--json] ROOT
//   batch_floor check --base BASE [--json] ROOT
//   batch_floor rewrite --replace OLD=NEW [--dry-run] ROOT
//
// The walk lists each directory with getdents64 on a descriptor opened relative to its parent,
// visits the entries in byte order of their names, and opens each model relative to its
// directory; one pread brings the header and, for a small model, the skin table with it. A
// rewrite puts each changed table back with one pwrite and syncs the file system once at the end.
// The check looks each name up exactly (one fstatat under the base), and otherwise searches
// letter case and the other image extensions through directory listings read once and kept.
//
// It is built and run by bench/run.sh only. Linux only; it handles the trees the benchmark
// generates: a name or path that pathmend-batch would print escaped, or a model it would refuse,
// stops the floor with an error rather than printing something else.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

constexpr std::string_view kLineEnd = "\n";
// Seventeen 4-byte fields. A file shorter than this is refused in visitModel, and so is a skin
// table that would start inside these bytes.
constexpr std::size_t kHeaderSize = 68;
constexpr std::size_t kNameSize = 64;
// With the table right after the header, 62 names still fit in this read (68 + 62 x 64 = 4036); a
// 63rd ends at 4100 and costs a second pread.
constexpr std::size_t kFirstRead = 4096;
// The order is the search order: findNear returns the first extension that has a match, so moving
// an entry can change the path printed.
constexpr std::array<std::string_view, 6> kImageExtensions = {".pcx", ".tga", ".png", ".jpg", ".wal", ".dds"};

enum class Command { list, check, rewrite };

struct Options {
    Command command = Command::list;
    bool json = false;
    bool dryRun = false;
    std::string base;
    std::string replaceOld;
    std::string replaceNew;
    std::string root;
};

// Ends the process with status 2 from any depth. Lines still held in `out` are not written first.
[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "batch_floor: %s\n", what.c_str());
    std::exit(2);
}

// ---------------------------------------------------------------------------------------------
// Output

std::string out;

// Writes all of `out` and empties it. A short write continues from `done`, an interrupted one is
// repeated, and a write that takes no bytes counts as a failure so that the loop cannot spin.
void flushOut()
{
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t put = ::write(1, out.data() + done, out.size() - done);
        if (put <= 0) {
            if (put < 0 && errno == EINTR) {
                continue;
            }
            fail("standard output: " + std::string(std::strerror(errno)));
        }
        done += static_cast<std::size_t>(put);
    }
    out.clear();
}

// Called after each model, so `out` may pass 64 KiB by whatever one model adds. Output below that
// size waits for a later model or for the flushOut in main.
void sendSome()
{
    if (out.size() >= 64 * 1024) {
        flushOut();
    }
}

// Printed as it stands by both output forms: printable ASCII without a backslash or a quote.
void appendPlain(std::string_view text)
{
    // A byte of 0x80 or more is refused whether char is signed (it is then below 0x20) or unsigned
    // (it is then above 0x7e). The text is appended after the whole of it has passed.
    for (const char c : text) {
        if (c < 0x20 || c > 0x7e || c == '\\' || c == '"') {
            fail("a name or path the floor cannot print as pathmend-batch would: " + std::string(text));
        }
    }
    out.append(text);
}

void appendNumber(std::uint64_t value)
{
    // The largest 64-bit value has 20 digits, so the text and its closing zero fit.
    char digits[24];
    const int length = std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(value));
    out.append(digits, static_cast<std::size_t>(length));
}

void appendQuoted(std::string_view text)
{
    out += '"';
    appendPlain(text);
    out += '"';
}

// ---------------------------------------------------------------------------------------------
// Directory listings

struct Entry {
    // An offset into Listing::names rather than a pointer, because that string may move while
    // entries are still being added.
    std::uint32_t at;
    std::uint16_t length;
    unsigned char type;
};

// Names are packed end to end in one string with no separator or closing zero, so a caller that
// needs a C string must copy one out first. A view from name() lasts until `names` changes.
struct Listing {
    std::string names;
    std::vector<Entry> entries;
    std::string_view name(const Entry& entry) const { return {names.data() + entry.at, entry.length}; }
};

// The record layout that getdents64 fills in. `length` is the size of the whole record with its
// padding, and `name` is the start of a zero-terminated name that runs on past the declared array.
struct LinuxDirent {
    std::uint64_t inode;
    std::int64_t next;
    unsigned short length;
    unsigned char type;
    char name[1];
};

// Every entry but "." and "..", sorted by the bytes of their names.
bool listDirectory(int fd, Listing& listing)
{
    listing.names.clear();
    listing.entries.clear();
    // One buffer serves every call. That works with the recursion in walk because a call has
    // copied all names into `listing` before it returns, and nothing recurses while the buffer is
    // in use.
    alignas(8) static char buffer[64 * 1024];
    for (;;) {
        const long got = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        // errno is left as the system call set it, and walk puts it in its message.
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            break;
        }
        for (long at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const LinuxDirent*>(buffer + at);
            // Step by the record's own length, which differs from name to name, before the
            // `continue` below can skip the rest of the loop body.
            at += entry->length;
            const std::string_view name(entry->name);
            if (name == "." || name == "..") {
                continue;
            }
            listing.entries.push_back({static_cast<std::uint32_t>(listing.names.size()),
                                       static_cast<std::uint16_t>(name.size()), entry->type});
            listing.names.append(name);
        }
    }
    // string_view compares chars as unsigned bytes, so "B" sorts before "a" and bytes above 0x7f
    // come last. Sorting moves the small entries only; the packed names stay where they are.
    std::sort(listing.entries.begin(), listing.entries.end(),
              [&](const Entry& a, const Entry& b) { return listing.name(a) < listing.name(b); });
    return true;
}

// The kind of an entry with links followed: 'f' a regular file, 'd' a directory, 'l' a link to a
// directory, 'o' anything else.
char kindOf(int directory, const Listing& listing, const Entry& entry)
{
    // The type from the directory record answers the common cases without a system call. Links,
    // and file systems that report no type, need the fstatat below.
    switch (entry.type) {
    case DT_REG:
        return 'f';
    case DT_DIR:
        return 'd';
    case DT_LNK:
    case DT_UNKNOWN:
        break;
    default:
        return 'o';
    }
    const std::string name(listing.name(entry));
    struct stat info {};
    // The first look does not follow a link, so that a link can be told from its target; the
    // second look replaces `info` with the target's. A link whose target is gone ends as 'o'.
    if (::fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return 'o';
    }
    const bool link = S_ISLNK(info.st_mode);
    if (link && ::fstatat(directory, name.c_str(), &info, 0) != 0) {
        return 'o';
    }
    if (S_ISREG(info.st_mode)) {
        return 'f';
    }
    // The difference between 'l' and 'd' matters to walk, which enters only 'd'; the checker takes
    // both as directories.
    return S_ISDIR(info.st_mode) ? (link ? 'l' : 'd') : 'o';
}

bool asciiEqualIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Folds A to Z only, by adding 32 ('A' 65 becomes 'a' 97), and does not depend on the
        // locale. Other bytes must match exactly.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The check: exact look-ups, then letter case and extensions through kept listings

struct KeptEntry {
    // An owned copy, since the Listing it comes from is gone once kept() returns. With both flags
    // false the entry can match neither a directory component nor a file name.
    std::string name;
    bool isDirectory;
    bool isFile;
};

// Looks skin names up under one base directory. Listings are read when a search first needs them
// and are then reused for the life of the object, so a change made under the base meanwhile may go
// unseen.
class Checker {
public:
    explicit Checker(std::string base)
        : base_(std::move(base))
    {
        // Look-ups are made relative to this descriptor; base_ itself serves only to build the
        // paths that are printed.
        fd_ = ::open(base_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) {
            fail("--base " + base_ + ": " + std::strerror(errno));
        }
    }

    // The status word and the path found.
    std::string_view check(std::string_view name, std::string& found)
    {
        // `found` is reused by the caller from name to name, and findNear writes it only on
        // success. Clearing it here is what leaves it empty for "empty" and "missing".
        found.clear();
        if (name.empty()) {
            return "empty";
        }
        const std::string_view status = findNear(name, found);
        if (!status.empty()) {
            return status;
        }
        // Reached only when the name as given matched nothing. A hit after turning backslashes
        // into slashes is reported as "slashes", even if it also needed another letter case or
        // extension.
        if (name.find('\\') != std::string_view::npos) {
            std::string slashes(name);
            std::replace(slashes.begin(), slashes.end(), '\\', '/');
            if (!findNear(slashes, found).empty()) {
                return "slashes";
            }
        }
        return "missing";
    }

private:
    // Adds a slash only if the base lacks one: "game" and "game/" both give "game/a.pcx" for
    // "a.pcx".
    std::string joined(std::string_view relative) const
    {
        std::string path = base_;
        if (!path.empty() && path.back() != '/') {
            path += '/';
        }
        return path.append(relative);
    }

    // Tries the exact path, then other letter cases, then other extensions, and returns the first
    // that works; an empty result means none did. The status words are literals, so the returned
    // view stays valid.
    std::string_view findNear(std::string_view relative, std::string& found)
    {
        struct stat info {};
        const std::string exact(relative);
        // Links are followed, so a link to a regular file counts as found. A directory of that
        // name does not, and the search goes on.
        if (::fstatat(fd_, exact.c_str(), &info, 0) == 0 && S_ISREG(info.st_mode)) {
            found = joined(relative);
            return "found";
        }
        std::string real;
        if (findIgnoringCase("", relative, real)) {
            found = joined(real);
            return "case";
        }
        const std::size_t slash = relative.rfind('/');
        const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
        const std::size_t dot = relative.rfind('.');
        // A dot counts only in the last component. In "models/a/skin.pcx" the last slash is at 8
        // and the dot at 13, so the stem ends at 13. In "a.b/skin" the dot at 1 lies before the
        // start at 4, so the stem is the whole path and all six extensions are tried.
        const std::size_t stemEnd = dot != std::string_view::npos && dot >= start ? dot : relative.size();
        const std::string_view own = relative.substr(stemEnd);
        for (const std::string_view extension : kImageExtensions) {
            // The name's own extension was covered, in any letter case, by the search above.
            if (asciiEqualIgnoringCase(own, extension)) {
                continue;
            }
            std::string other(relative.substr(0, stemEnd));
            other.append(extension);
            if (findIgnoringCase("", other, real)) {
                found = joined(real);
                return "ext";
            }
        }
        return {};
    }

    // The real relative path of `relative` under `directory` in any letter case: the name as
    // given first, then its other letter cases in byte order.
    bool findIgnoringCase(const std::string& directory, std::string_view relative, std::string& real)
    {
        const std::size_t slash = relative.find('/');
        const bool last = slash == std::string_view::npos;
        const std::string_view component = relative.substr(0, slash);
        const std::string_view rest = last ? std::string_view{} : relative.substr(slash + 1);
        // This reference is held while the recursion below may add more listings. That is sound
        // because unordered_map keeps references to its elements valid when it grows; a container
        // that moves its elements would break it.
        const std::vector<KeptEntry>& entries = kept(directory);
        // Tests one candidate: the last component must be a file and an earlier one a directory. A
        // false result from deeper down sends the loops on to the next candidate, so if "Textures"
        // lacks the rest of the path, "textures" still gets its turn.
        const auto tryEntry = [&](const KeptEntry& entry) {
            if (!(last ? entry.isFile : entry.isDirectory)) {
                return false;
            }
            const std::string path = directory.empty() ? entry.name : directory + "/" + entry.name;
            if (last) {
                real = path;
                return true;
            }
            return findIgnoringCase(path, rest, real);
        };
        for (const KeptEntry& entry : entries) {
            if (entry.name == component && tryEntry(entry)) {
                return true;
            }
        }
        for (const KeptEntry& entry : entries) {
            // Exact matches had their turn in the first loop. The entries are sorted, so among
            // several other spellings the first in byte order wins.
            if (entry.name != component && asciiEqualIgnoringCase(entry.name, component) && tryEntry(entry)) {
                return true;
            }
        }
        return false;
    }

    const std::vector<KeptEntry>& kept(const std::string& directory)
    {
        const auto known = listings_.find(directory);
        if (known != listings_.end()) {
            return known->second;
        }
        // A directory that cannot be opened or listed is kept as an empty list, so it gives no
        // matches and is not tried again.
        std::vector<KeptEntry> entries;
        // The empty key stands for the base itself, which openat needs spelled as ".".
        const int fd = ::openat(fd_, directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            Listing listing;
            if (listDirectory(fd, listing)) {
                for (const Entry& entry : listing.entries) {
                    const char kind = kindOf(fd, listing, entry);
                    entries.push_back({std::string(listing.name(entry)), kind == 'd' || kind == 'l', kind == 'f'});
                }
            }
            ::close(fd);
        }
        return listings_.emplace(directory, std::move(entries)).first->second;
    }

    std::string base_;
    int fd_ = -1;
    std::unordered_map<std::string, std::vector<KeptEntry>> listings_;
};

// ---------------------------------------------------------------------------------------------
// One model

struct Run {
    Options options;
    Checker* checker = nullptr;
    // Reused for every model. The first read occupies the first 4096 bytes, and a table that needs
    // a second read is placed after them.
    std::vector<unsigned char> bytes = std::vector<unsigned char>(kFirstRead);
    std::uint64_t models = 0;
    // For list and check this counts every skin in the tables; for rewrite it counts only the
    // names that changed.
    std::uint64_t names = 0;
    std::uint64_t changedModels = 0;
    // Counts every status other than "found", so names located by case, extension or slashes are
    // included.
    std::uint64_t missing = 0;
};

// Builds the value byte by byte as little-endian, whatever the host's order and the alignment of
// `header`. Index 5 reads bytes 20 to 23, index 11 bytes 44 to 47.
std::uint32_t field(const unsigned char* header, std::size_t index)
{
    const unsigned char* at = header + 4 * index;
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8
        | static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

std::string_view nameAt(const unsigned char* table, std::uint32_t index)
{
    const auto* entry = reinterpret_cast<const char*>(table) + std::size_t{index} * kNameSize;
    // The search stops at the end of the entry. A name that fills all 64 bytes has no zero and
    // comes back whole, without running into the next entry.
    const void* zero = std::memchr(entry, 0, kNameSize);
    return {entry, zero == nullptr ? kNameSize : static_cast<std::size_t>(static_cast<const char*>(zero) - entry)};
}

std::string replaced(std::string_view name, const std::string& old, const std::string& replacement)
{
    std::string result;
    std::size_t at = 0;
    // Replaces matches from left to right without overlap and does not search the inserted text
    // again: with "aa" to "b", "aaaaa" becomes "bba". `old` must not be empty, or `at` would never
    // advance; parse refuses such a rule.
    for (std::size_t hit = name.find(old); hit != std::string_view::npos; hit = name.find(old, at)) {
        result.append(name.substr(at, hit - at)).append(replacement);
        at = hit + old.size();
    }
    return result.append(name.substr(at));
}

void appendPrefix(std::string_view path, std::uint32_t skin)
{
    appendPlain(path);
    out += '\t';
    appendNumber(skin);
    out += '\t';
}

// Skin numbers are printed from 1. A model without skins still gets a JSON line, with an empty
// list, but prints nothing in the plain form.
void listModel(Run& run, std::string_view path, const unsigned char* table, std::uint32_t count)
{
    run.names += count;
    if (run.options.json) {
        out.append(R"({"path":)");
        appendQuoted(path);
        out.append(R"(,"skins":[)");
        for (std::uint32_t i = 0; i < count; ++i) {
            out.append(i > 0 ? R"(,{"number":)" : R"({"number":)");
            appendNumber(i + 1);
            out.append(R"(,"name":)");
            appendQuoted(nameAt(table, i));
            out += '}';
        }
        out.append("]}").append(kLineEnd);
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        appendPrefix(path, i + 1);
        appendPlain(nameAt(table, i));
        out.append(kLineEnd);
    }
}

void checkModel(Run& run, std::string_view path, const unsigned char* table, std::uint32_t count)
{
    run.names += count;
    std::string found;
    if (run.options.json) {
        out.append(R"({"path":)");
        appendQuoted(path);
        out.append(R"(,"skins":[)");
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::string_view status = run.checker->check(nameAt(table, i), found);
            run.missing += status != "found";
            out.append(i > 0 ? R"(,{"number":)" : R"({"number":)");
            appendNumber(i + 1);
            out.append(R"(,"name":)");
            appendQuoted(nameAt(table, i));
            out.append(R"(,"status":")").append(status).append(R"(","found":)");
            // A name with no match has null here, while the plain form below prints an empty last
            // column.
            if (found.empty()) {
                out.append("null");
            } else {
                appendQuoted(found);
            }
            out += '}';
        }
        out.append("]}").append(kLineEnd);
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string_view name = nameAt(table, i);
        const std::string_view status = run.checker->check(name, found);
        run.missing += status != "found";
        appendPrefix(path, i + 1);
        appendPlain(name);
        out += '\t';
        out.append(status);
        out += '\t';
        appendPlain(found);
        out.append(kLineEnd);
    }
}

// Renames in place; true when any name changed (the table then holds the new names).
bool renameTable(Run& run, std::string_view path, unsigned char* table, std::uint32_t count)
{
    bool changed = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        // This view points into the table, so `old` must be compared and printed before the entry
        // is overwritten below. `renamed` is a separate string and survives that.
        const std::string_view old = nameAt(table, i);
        const std::string renamed = replaced(old, run.options.replaceOld, run.options.replaceNew);
        if (renamed == old) {
            continue;
        }
        // At most 63 bytes, so that a zero always follows a new name. A 64-byte name that the rule
        // leaves alone is not checked.
        if (renamed.size() > kNameSize - 1) {
            fail(std::string(path) + ": a new name longer than 63 bytes");
        }
        if (run.options.dryRun) {
            appendPrefix(path, i + 1);
            appendPlain(old);
            out += '\t';
            appendPlain(renamed);
            out.append(kLineEnd);
        }
        unsigned char* entry = table + std::size_t{i} * kNameSize;
        // Zeroing the entry first removes the tail of a longer old name. Unchanged entries keep
        // all their bytes, including those after their zero.
        std::memset(entry, 0, kNameSize);
        std::memcpy(entry, renamed.data(), renamed.size());
        ++run.names;
        changed = true;
    }
    return changed;
}

void visitModel(Run& run, int directory, const char* name, std::string_view path)
{
    ++run.models;
    const bool writes = run.options.command == Command::rewrite && !run.options.dryRun;
    // Write access is requested only when the file may be changed, so list, check and a dry run
    // also work on read-only models.
    const int fd = ::openat(directory, name, (writes ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        fail(std::string(path) + ": " + std::strerror(errno));
    }
    // An earlier model may have left the buffer longer. Shrinking keeps its capacity, so later
    // large tables can reuse the memory.
    run.bytes.resize(kFirstRead);
    const ssize_t got = ::pread(fd, run.bytes.data(), kFirstRead, 0);
    // The cast keeps the comparison signed, so a failed read (-1) is caught here as well as a file
    // too short for a header.
    if (got < static_cast<ssize_t>(kHeaderSize) || std::memcmp(run.bytes.data(), "IDP2", 4) != 0) {
        fail(std::string(path) + ": not a model the floor reads");
    }
    const std::uint32_t count = field(run.bytes.data(), 5);
    const std::uint32_t offset = field(run.bytes.data(), 11);
    // Worked out in 64 bits, where the largest offset and count cannot wrap. In 32 bits a count of
    // 67108864 times 64 would come out as 0 and pass the test below.
    const std::uint64_t end = std::uint64_t{offset} + std::uint64_t{count} * kNameSize;
    if (count > 0 && (offset < kHeaderSize || end > std::uint64_t{1} << 31)) {
        fail(std::string(path) + ": a table out of place");
    }
    unsigned char* table = run.bytes.data() + offset;
    // Compared with the bytes actually read, not with the buffer size: what lies beyond `got` may
    // be left from an earlier model.
    if (count > 0 && end > static_cast<std::uint64_t>(got)) {
        // A table that reaches past the first read: one more pread for all of it.
        if (got < static_cast<ssize_t>(kFirstRead)) {
            fail(std::string(path) + ": a table past the end");
        }
        // Resizing may move the buffer, so `table` is set again afterwards. With an offset of 68
        // and a count of 100 the table ends at 6468, and all 6400 bytes are read again from 68,
        // including the part the first read already had.
        run.bytes.resize(kFirstRead + count * kNameSize);
        table = run.bytes.data() + kFirstRead;
        const std::size_t size = std::size_t{count} * kNameSize;
        if (::pread(fd, table, size, offset) != static_cast<ssize_t>(size)) {
            fail(std::string(path) + ": a table past the end");
        }
    }
    switch (run.options.command) {
    case Command::list:
        listModel(run, path, table, count);
        break;
    case Command::check:
        checkModel(run, path, table, count);
        break;
    case Command::rewrite:
        if (renameTable(run, path, table, count)) {
            ++run.changedModels;
            const std::size_t size = std::size_t{count} * kNameSize;
            // The whole table goes back to the offset it came from, so the file keeps its length.
            // A dry run has also changed the table in memory, but `writes` stops it here.
            if (writes && ::pwrite(fd, table, size, offset) != static_cast<ssize_t>(size)) {
                fail(std::string(path) + ": " + std::strerror(errno));
            }
        }
        break;
    }
    ::close(fd);
    // Bounds the pending output between models.
    sendSome();
}

bool hasModelSuffix(std::string_view name)
{
    return name.size() >= 4 && asciiEqualIgnoringCase(name.substr(name.size() - 4), ".md2");
}

// One `path` string is shared by the whole recursion: each level appends a name and cuts back to
// its own length before the next entry. The listing is local, because the levels below need their
// own. A descriptor stays open for each level being walked.
void walk(Run& run, int directory, std::string& path)
{
    Listing listing;
    if (!listDirectory(directory, listing)) {
        fail(path + ": " + std::strerror(errno));
    }
    const std::size_t length = path.size();
    for (const Entry& entry : listing.entries) {
        const std::string name(listing.name(entry));
        const char kind = kindOf(directory, listing, entry);
        // Links to directories are not entered, so a link that points back up the tree cannot
        // cause an endless walk. A link to a model file is visited like the file itself.
        if (kind != 'd' && !(kind == 'f' && hasModelSuffix(name))) {
            continue;
        }
        // A root given with a trailing slash does not get a second one.
        if (!path.empty() && path.back() != '/') {
            path += '/';
        }
        path += name;
        if (kind == 'd') {
            const int fd = ::openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) {
                fail(path + ": " + std::strerror(errno));
            }
            walk(run, fd, path);
            ::close(fd);
        } else {
            visitModel(run, directory, name.c_str(), path);
        }
        // Removes the name and any slash added before it.
        path.resize(length);
    }
}

Options parse(int argc, char* argv[])
{
    Options options;
    if (argc < 3) {
        fail("usage: batch_floor list|check|rewrite [options] ROOT");
    }
    const std::string_view command = argv[1];
    // An unknown word falls to rewrite for a moment; the test that follows refuses it before the
    // value is used.
    options.command = command == "list" ? Command::list : command == "check" ? Command::check : Command::rewrite;
    if (command != "list" && command != "check" && command != "rewrite") {
        fail("unknown command");
    }
    for (int i = 2; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--json") {
            options.json = true;
        } else if (word == "--dry-run") {
            options.dryRun = true;
        } else if (word == "--base" && i + 1 < argc) {
            options.base = argv[++i];
        } else if (word == "--replace" && i + 1 < argc) {
            const std::string rule = argv[++i];
            // The rule splits at its first equals sign: "a=b=c" replaces "a" with "b=c", and "a="
            // deletes every "a".
            const std::size_t equals = rule.find('=');
            if (equals == std::string::npos || equals == 0) {
                fail("--replace needs OLD=NEW");
            }
            options.replaceOld = rule.substr(0, equals);
            options.replaceNew = rule.substr(equals + 1);
        } else if (options.root.empty()) {
            options.root = word;
        } else {
            fail("one ROOT only");
        }
    }
    // Checked after the loop because ROOT and the options may come in any order. A check needs a
    // base, and a rewrite needs a non-empty OLD for replaced() to end.
    if (options.root.empty() || (options.command == Command::check && options.base.empty())
        || (options.command == Command::rewrite && options.replaceOld.empty())) {
        fail("missing ROOT, --base or --replace");
    }
    return options;
}

} // namespace

int main(int argc, char* argv[])
{
    Run run;
    run.options = parse(argc, argv);
    Checker* checker = nullptr;
    // The base is opened before the walk starts, so a bad --base stops the run before any model is
    // read.
    if (run.options.command == Command::check) {
        checker = new Checker(run.options.base);
        run.checker = checker;
    }
    const int root = ::open(run.options.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        fail(run.options.root + ": " + std::strerror(errno));
    }
    std::string path = run.options.root;
    walk(run, root, path);
    flushOut();
    // One syncfs covers all the writes, in place of an fsync per model. A dry run also counts
    // changed models, so it is excluded here by name.
    if (run.changedModels > 0 && run.options.command == Command::rewrite && !run.options.dryRun
        && ::syncfs(root) != 0) {
        fail(std::string("syncfs: ") + std::strerror(errno));
    }
    ::close(root);
    // The summary goes to standard error, leaving standard output with only the lines that are
    // compared.
    std::fprintf(stderr, "floor: %llu models, %llu names, %llu changed, %llu not found\n",
                 static_cast<unsigned long long>(run.models), static_cast<unsigned long long>(run.names),
                 static_cast<unsigned long long>(run.changedModels), static_cast<unsigned long long>(run.missing));
    delete checker;
    return 0;
}
