// A pak's directory read from hostile bytes.
//
// Input layout: the pak's bytes after its first four; "PACK" is put in front, so every input is
// read as a pak.
//
// What must hold for a pak that is accepted, checked here independently of the reader: every
// member lies inside the file, after the header, apart from the directory and from every other
// member (empty members excepted); every name is non-empty, relative, free of "." and ".."
// components, and used once.
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "fuzz_support.h"

namespace {

using pathmend::fuzz::check;

bool componentsSound(const std::string& name)
{
    if (name.empty() || name.front() == '/' || name.front() == '\\' || (name.size() > 1 && name[1] == ':')) {
        return false;
    }
    std::string component;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/' || name[i] == '\\') {
            if (component.empty() || component == "." || component == "..") {
                return false;
            }
            component.clear();
        } else {
            component += name[i];
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<unsigned char> pak = {'P', 'A', 'C', 'K'};
    pak.insert(pak.end(), data, data + size);
    pathmend::archive::MemoryArchiveBytes bytes(pak);
    pathmend::archive::ArchiveDirectory directory;
    const std::string problem = pathmend::archive::readArchiveDirectory(bytes, directory);
    if (!problem.empty()) {
        check(directory.entries.empty(), "a refused pak still has entries");
        return 0;
    }
    std::uint64_t directoryLength = 0;
    for (unsigned i = 0; i < 4; ++i) {
        directoryLength |= std::uint64_t{pak.size() >= 12 ? pak[8 + i] : 0U} << (8 * i);
    }
    check(directory.entries.size() * 64 == directoryLength, "an entry was lost or made up");
    std::set<std::string> names;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    for (const pathmend::archive::ArchiveEntry& entry : directory.entries) {
        check(componentsSound(entry.name), "an unsound name was accepted");
        check(names.insert(entry.name).second, "a name was accepted twice");
        check(entry.offset + entry.size <= pak.size(), "a member reaches past the end");
        if (entry.size > 0) {
            check(entry.offset >= 12, "a member overlaps the header");
            check(entry.offset + entry.size <= directory.directoryOffset
                      || entry.offset >= directory.directoryOffset + directoryLength,
                  "a member overlaps the directory");
            spans.emplace_back(entry.offset, entry.offset + entry.size);
        }
    }
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 1; i < spans.size(); ++i) {
        check(spans[i - 1].second <= spans[i].first, "two members overlap");
    }
    return 0;
}
