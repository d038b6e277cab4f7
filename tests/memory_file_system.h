// The file system in memory, for every test that needs one: directories, files, symbolic links
// (followed as POSIX follows them, "." and ".." included), hard links (one identity under two
// names), unreadable directories, and counts of the calls made, so that tests can bound the work
// an algorithm does. Paths use "/"; a relative path starts at the root.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "file_names/file_system.h"

namespace pathmend::testing {

// Keeps a tree of nodes in one vector, where directories map names to node indices, and answers
// status() and list() from it. Tests build the tree first with the add functions, then mark
// entries, which must already exist. Lookups go through resolve() to walk(), which follows links
// and keeps the trail of directories it passed; the add functions go through directoryFor(), which
// takes names literally and creates what is missing. Since a node's index is also its identity,
// nodes are never erased from the vector.
class MemoryFileSystem final : public file_system::FileSystem {
public:
    using Kind = file_system::Kind;

    // The root has to be node 0: walk() and directoryFor() start there.
    MemoryFileSystem() { nodes_.push_back(Node{Kind::directory, {}, {}, 0, false}); }

    // Each adds the missing directories above the path.
    void addFile(std::string_view path, std::uint64_t size = 0) { add(path, Node{Kind::file, {}, {}, size, false}); }
    void addDirectory(std::string_view path) { add(path, Node{Kind::directory, {}, {}, 0, false}); }
    void addOther(std::string_view path) { add(path, Node{Kind::other, {}, {}, 0, false}); }
    void addLink(std::string_view path, std::string_view target)
    {
        add(path, Node{Kind::other, std::string(target), {}, 0, true});
    }
    // A second name for the file or directory at `existing`.
    void addHardLink(std::string_view path, std::string_view existing)
    {
        // The new name gets the same index, hence the same identity in status(). A link at
        // `existing` is not followed, so the link itself gets the second name.
        const Found target = resolve(existing, false);
        if (target.node < 0) {
            throw std::logic_error("no entry to link to: " + std::string(existing));
        }
        directoryFor(path).children[std::string(lastOf(path))] = target.node;
    }
    // Only the name goes; the node stays in `nodes_`, so other indices hold and a hard link to it
    // still works.
    void remove(std::string_view path) { directoryFor(path).children.erase(std::string(lastOf(path))); }
    void makeUnreadable(std::string_view directory) { nodes_.at(static_cast<std::size_t>(nodeAt(directory))).unreadable = true; }
    void makeHidden(std::string_view path) { nodes_.at(static_cast<std::size_t>(nodeAt(path))).hidden = true; }

    file_system::Status status(const std::string& path, file_system::Links links) override
    {
        ++statusCalls;
        // A trailing "/" follows the link even when the caller asked not to, since resolve()
        // accepts only a directory there.
        const Found found = resolve(path, links == file_system::Links::follow || path.ends_with('/'));
        file_system::Status status;
        // Set before the failure check, so a dangling link is reported as a link along with the
        // reason it leads nowhere.
        status.isLink = found.lastIsLink;
        if (found.node < 0) {
            status.failure = found.failure;
            return status;
        }
        const Node& node = nodes_[static_cast<std::size_t>(found.node)];
        status.kind = node.isLink ? Kind::other : node.kind;
        // The dot is looked for in the name the caller gave, not in the name of a link's target.
        status.hidden = node.hidden || lastOf(path).starts_with('.');
        status.size = node.size;
        status.identity = {1, static_cast<std::uint64_t>(found.node)};
        return status;
    }

    bool list(const std::string& directory, std::vector<file_system::Entry>& entries, std::string& failure) override
    {
        ++listCalls;
        entries.clear();
        const Found found = resolve(directory, true);
        if (found.node < 0) {
            failure = found.failure;
            return false;
        }
        const Node& node = nodes_[static_cast<std::size_t>(found.node)];
        if (node.kind != Kind::directory) {
            failure = "Not a directory";
            return false;
        }
        if (node.unreadable) {
            failure = "Permission denied";
            return false;
        }
        for (const auto& [name, child] : node.children) { // a std::map holds them in byte order
            const Node& entry = nodes_[static_cast<std::size_t>(child)];
            file_system::Entry listed{name, entry.kind, entry.isLink, entry.hidden || name.starts_with('.')};
            // A link is listed with its target's kind, or `missing` when it dangles, while
            // `isLink` stays true and `hidden` stays the link's own.
            if (entry.isLink) {
                const Found target = resolve(directory + "/" + name, true);
                listed.kind = target.node < 0 ? Kind::missing : nodes_[static_cast<std::size_t>(target.node)].kind;
            }
            entries.push_back(std::move(listed));
        }
        // Comes after the last use of `node`: the callback may add entries, which can move the
        // vector's nodes and leave that reference dangling.
        if (afterListing) {
            afterListing(directory); // a change made while the caller holds the listing
        }
        return true;
    }

    // Both counts include calls that fail.
    int statusCalls = 0;
    int listCalls = 0;
    std::function<void(const std::string& directory)> afterListing;

private:
    struct Node {
        Kind kind;
        std::string linkTarget;
        // Maps each name to an index into `nodes_`; two names with one index are hard links.
        std::map<std::string, int> children;
        std::uint64_t size;
        bool isLink;
        bool unreadable = false;
        bool hidden = false;
    };
    // A `node` of -1 means failure, with the reason in `failure`; `trail` is filled only on
    // success.
    struct Found {
        int node = -1;
        bool lastIsLink = false;
        std::string failure;
        std::vector<int> trail;
    };

    // Empty parts are dropped, so "/a//b/" gives "a" and "b", and "/" gives nothing. The parts are
    // views into `path` and must not outlive its characters.
    static std::vector<std::string_view> componentsOf(std::string_view path)
    {
        std::vector<std::string_view> parts;
        std::size_t start = 0;
        while (start <= path.size()) {
            std::size_t end = path.find('/', start);
            if (end == std::string_view::npos) {
                end = path.size();
            }
            if (end > start) {
                parts.push_back(path.substr(start, end - start));
            }
            start = end + 1;
        }
        return parts;
    }
    static std::string_view lastOf(std::string_view path)
    {
        const std::vector<std::string_view> parts = componentsOf(path);
        return parts.empty() ? std::string_view{} : parts.back();
    }

    // Follows the path from `trail` (the directories walked so far, the root first, the current
    // one last). The trail returned ends with the node found, so that ".." after a link goes back
    // from where the link led, as on POSIX.
    Found walk(std::vector<int> trail, std::string_view path, bool followLast, int depth) const
    {
        if (path.starts_with('/')) {
            trail = {0};
        }
        const std::vector<std::string_view> parts = componentsOf(path);
        // With no components to walk, the result is the directory the walk started from.
        Found found{trail.back(), false, {}, {}};
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const bool last = i + 1 == parts.size();
            const Node& directory = nodes_[static_cast<std::size_t>(trail.back())];
            // Checked before every component, "." and ".." included, so a path cannot go on
            // through a file.
            if (directory.kind != Kind::directory || directory.isLink) {
                return {-1, false, "Not a directory", {}};
            }
            if (parts[i] == "." || parts[i] == "..") {
                // The root is its own parent, so the trail never becomes empty.
                if (parts[i] == ".." && trail.size() > 1) {
                    trail.pop_back();
                }
                found = {trail.back(), false, {}, {}};
                continue;
            }
            const auto child = directory.children.find(std::string(parts[i]));
            if (child == directory.children.end()) {
                return {-1, false, "No such file or directory", {}};
            }
            const Node& node = nodes_[static_cast<std::size_t>(child->second)];
            if (node.isLink && (!last || followLast)) {
                // Stops link cycles: a link to itself recurses from depth 0 to 40 and fails there.
                // Only nesting counts, not links one after another in a path.
                if (depth >= 40) {
                    return {-1, true, "Too many levels of symbolic links", {}};
                }
                // The target is walked from a copy of the trail, so a relative target starts in
                // the directory that holds the link.
                Found target = walk(trail, node.linkTarget, true, depth + 1);
                // Tells whether this path's own last component is a link, whatever links the
                // target's path went through.
                target.lastIsLink = last;
                if (target.node < 0) {
                    return target;
                }
                // With /a/l leading to /b/c, the trail becomes root, b, c, so "/a/l/.." is /b and
                // not /a.
                trail = std::move(target.trail);
                found = {target.node, true, {}, {}};
                continue;
            }
            trail.push_back(child->second);
            found = {child->second, node.isLink, {}, {}};
        }
        found.trail = std::move(trail);
        return found;
    }

    // A path that ends in "/" names a directory, or nothing.
    Found resolve(std::string_view path, bool followLast) const
    {
        Found found = walk({0}, path, followLast, 0);
        // componentsOf() drops the final "/", so walk() cannot see it and the check has to be made
        // here.
        if (found.node >= 0 && path.ends_with('/') && nodes_[static_cast<std::size_t>(found.node)].kind != Kind::directory) {
            return {-1, false, "Not a directory", {}};
        }
        return found;
    }

    int nodeAt(std::string_view path) const
    {
        // Links are not followed, so a mark lands on the link itself. An unknown path throws,
        // which shows a mistyped test setup at once.
        const Found found = resolve(path, false);
        if (found.node < 0) {
            throw std::logic_error("no entry at " + std::string(path));
        }
        return found.node;
    }

    // The path needs at least one component, as the last is cut off. The reference returned holds
    // only until the next node is added.
    Node& directoryFor(std::string_view path)
    {
        std::vector<std::string_view> parts = componentsOf(path);
        parts.pop_back();
        int at = 0;
        for (const std::string_view part : parts) {
            auto& children = nodes_[static_cast<std::size_t>(at)].children;
            const auto child = children.find(std::string(part));
            if (child != children.end()) {
                at = child->second;
                continue;
            }
            nodes_.push_back(Node{Kind::directory, {}, {}, 0, false});
            const int created = static_cast<int>(nodes_.size() - 1);
            // Indexed afresh because push_back may have moved the nodes, which leaves `children`
            // dangling.
            nodes_[static_cast<std::size_t>(at)].children[std::string(part)] = created;
            at = created;
        }
        return nodes_[static_cast<std::size_t>(at)];
    }

    void add(std::string_view path, Node node)
    {
        // The node goes in before directoryFor() is called, so no push_back follows the reference
        // that call returns. A name already present is pointed at the new node, and a directory
        // added again therefore starts empty.
        nodes_.push_back(std::move(node));
        const int created = static_cast<int>(nodes_.size() - 1);
        directoryFor(path).children[std::string(lastOf(path))] = created;
    }

    std::vector<Node> nodes_;
};

} // namespace pathmend::testing
