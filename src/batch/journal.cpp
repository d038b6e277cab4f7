// The undo journal's lines, written here byte for byte as nlohmann-json would write them and read
// back with it: hex for every byte string, so the file is plain text that a person can read and a
// script can use.
#include "batch/journal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <iterator>

#include <nlohmann/json.hpp>

#include "batch/name_escape.h"

namespace pathmend::batch {

namespace {

using nlohmann::json;

// Strict inverse of the hex that journalLine writes: an odd length, an upper-case digit or any
// other character gives nothing, not a partial result. Empty input gives an empty string, so
// callers that need bytes must test for that themselves.
std::optional<std::string> bytesFromHex(std::string_view hex)
{
    if (hex.size() % 2 != 0) {
        return std::nullopt;
    }
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        return -1;
    };
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = digit(hex[i]);
        const int low = digit(hex[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // For "4f", high is 4 and low is 15, so the byte is 4 * 16 + 15 = 79.
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

// dump() throws on a string that is not valid UTF-8, so such a path has to become hex before it
// enters the JSON value.
nlohmann::ordered_json pathValue(const std::string& path)
{
    if (isWellFormedUtf8(path)) {
        return path;
    }
    return nlohmann::ordered_json{{"bytes", hexBytes(path)}};
}

// Accepts exactly the two forms pathValue makes; an object with a further key beside "bytes" is
// refused.
std::optional<std::string> pathFrom(const json& value)
{
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_object() && value.size() == 1 && value.contains("bytes") && value["bytes"].is_string()) {
        return bytesFromHex(value["bytes"].get<std::string>());
    }
    return std::nullopt;
}

// The parser stores a whole number without a sign as unsigned, so a negative, fractional or quoted
// number is refused, and so is one too large for 64 bits, which it reads as floating point. On
// failure `out` keeps its value.
bool numberFrom(const json& object, const char* key, std::uint64_t& out)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_unsigned()) {
        return false;
    }
    out = found->get<std::uint64_t>();
    return true;
}

// The two hex digits of each byte value, one after the other.
constexpr std::array<char, 512> kHexPairs = [] {
    constexpr std::string_view kDigits = "0123456789abcdef";
    std::array<char, 512> pairs{};
    for (std::size_t value = 0; value < 256; ++value) {
        pairs[2 * value] = kDigits[value >> 4U];
        pairs[2 * value + 1] = kDigits[value & 0xFU];
    }
    return pairs;
}();

// The hex digits of every byte, two per byte, at the end of `out`: a table's hex is most of a
// record, so it is copied a pair at a time.
void appendHex(std::string& out, std::string_view bytes)
{
    std::size_t at = out.size();
    out.resize(at + bytes.size() * 2);
    for (const char byte : bytes) {
        std::memcpy(&out[at], &kHexPairs[2 * std::size_t{static_cast<unsigned char>(byte)}], 2);
        at += 2;
    }
}

void appendNumber(std::string& out, const char* key, std::uint64_t value)
{
    char digits[24];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), value);
    out.append(",\"").append(key).append("\":").append(digits, result.ptr);
}

} // namespace

// Written by hand, byte for byte as nlohmann-json writes the same object: the tables' hex is
// most of the line, and through a JSON value it cost a run with the journal more than all the
// models' reads and writes. A path that needs escaping (rare) still goes through the library.
std::string journalLine(const JournalRecord& record)
{
    std::string line;
    line.reserve(record.path.size() * 2 + record.oldTable.size() * 4 + 160);
    line.append("{\"path\":");
    const bool plain = std::all_of(record.path.begin(), record.path.end(),
                                   [](char byte) { return byte >= 0x20 && byte <= 0x7E && byte != '"' && byte != '\\'; });
    if (plain) {
        line.append("\"").append(record.path).append("\"");
    } else {
        line.append(pathValue(record.path).dump());
    }
    appendNumber(line, "device", record.device);
    appendNumber(line, "inode", record.fileNumber);
    appendNumber(line, "size", record.size);
    appendNumber(line, "offset", record.offset);
    line.append(",\"old\":\"");
    appendHex(line, record.oldTable);
    line.append("\",\"new\":\"");
    appendHex(line, record.newTable);
    line.append("\"}\n");
    return line;
}


std::optional<JournalRecord> parseJournalLine(std::string_view line, std::string& problem)
{
    // The false turns exceptions off: text that is not JSON comes back as a discarded value and is
    // reported like any other bad line.
    const json object = json::parse(line, nullptr, false);
    if (object.is_discarded() || !object.is_object()) {
        problem = "not a JSON object";
        return std::nullopt;
    }
    JournalRecord record;
    const auto path = object.find("path");
    std::optional<std::string> pathBytes = path == object.end() ? std::nullopt : pathFrom(*path);
    if (!pathBytes || pathBytes->empty()) {
        problem = "no readable \"path\"";
        return std::nullopt;
    }
    record.path = std::move(*pathBytes);
    if (!numberFrom(object, "device", record.device) || !numberFrom(object, "inode", record.fileNumber)
        || !numberFrom(object, "size", record.size) || !numberFrom(object, "offset", record.offset)) {
        problem = "\"device\", \"inode\", \"size\" and \"offset\" must be whole numbers";
        return std::nullopt;
    }
    const auto oldHex = object.find("old");
    const auto newHex = object.find("new");
    std::optional<std::string> oldTable;
    std::optional<std::string> newTable;
    if (oldHex != object.end() && oldHex->is_string()) {
        oldTable = bytesFromHex(oldHex->get<std::string>());
    }
    if (newHex != object.end() && newHex->is_string()) {
        newTable = bytesFromHex(newHex->get<std::string>());
    }
    // Equal sizes are a rule undoStateOf relies on: it reads both tables with one index.
    if (!oldTable || !newTable || oldTable->size() != newTable->size() || oldTable->empty()) {
        problem = "\"old\" and \"new\" must be tables of the same size in lower-case hex";
        return std::nullopt;
    }
    // Written as a subtraction because offset + table size could wrap around in 64 bits; testing
    // the offset first keeps the subtraction from going below zero. With size 100 and offset 90, a
    // table of 10 bytes passes and one of 11 is refused.
    if (record.offset > record.size || oldTable->size() > record.size - record.offset) {
        problem = "the table does not lie inside the file";
        return std::nullopt;
    }
    record.oldTable = std::move(*oldTable);
    record.newTable = std::move(*newTable);
    return record;
}

JournalReading parseJournal(std::string_view text)
{
    JournalReading reading;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        // Counted before empty lines are skipped, so problemLine is the line's number in the file.
        ++lineNumber;
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            break; // cut short before its sync: its model was not written
        }
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (line.empty()) {
            continue;
        }
        std::optional<JournalRecord> record = parseJournalLine(line, reading.problem);
        // One bad line voids the whole journal: the records already read are cleared, so a caller
        // can't undo just a part of it. parseJournalLine has already put its reason in
        // reading.problem.
        if (!record) {
            reading.problemLine = lineNumber;
            reading.records.clear();
            return reading;
        }
        reading.records.push_back(std::move(*record));
    }
    return reading;
}

// Compares byte by byte, so a table left partly written still counts as restorable. With old "ab"
// and new "cd", the table "cb" gives restore, "ab" gives alreadyOld and "cx" gives changed.
UndoState undoStateOf(const JournalRecord& record, std::span<const unsigned char> table)
{
    // Besides detecting a change, this keeps the index below inside the recorded tables.
    if (table.size() != record.oldTable.size()) {
        return UndoState::changed;
    }
    bool allOld = true;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto oldByte = static_cast<unsigned char>(record.oldTable[i]);
        const auto newByte = static_cast<unsigned char>(record.newTable[i]);
        if (table[i] != oldByte && table[i] != newByte) {
            return UndoState::changed;
        }
        // Bytes that are the same in old and new count as old, so only a byte that differs from
        // the old table leads to restore.
        allOld = allOld && table[i] == oldByte;
    }
    return allOld ? UndoState::alreadyOld : UndoState::restore;
}

} // namespace pathmend::batch
