// What a walk through a directory tree needs of the file system: the kind of entry a path names,
// and the entries of one directory with their kinds, a link to a directory told apart so that the
// walk need not follow it. tree_listing_posix.cpp and tree_listing_win32.cpp provide them.
#pragma once

#include <string>
#include <vector>

namespace pathmend::tree_listing {

enum class Kind {
    file,          // a regular file, or a link to one
    directory,     // a directory itself
    directoryLink, // a symbolic link (or other reparse point) to a directory
    other,         // a device, pipe, socket, dangling link
    missing,       // nothing there
};

struct Entry {
    std::string name;
    Kind kind = Kind::other;
};

// The kind of what the path names, links followed: a path given by the user counts for what it
// leads to.
Kind kindAt(const std::string& path);

// The entries of a directory, "." and ".." left out, in the order the system gives them. False,
// with the system's reason in `failure`, when the directory cannot be read.
bool list(const std::string& directory, std::vector<Entry>& entries, std::string& failure);

} // namespace pathmend::tree_listing
