#include "resource_helper/path_rule.h"

namespace quorvane::helper {

namespace fs = std::filesystem;

namespace {

bool Inside(const fs::path& root, const fs::path& candidate) {
    auto r = root.begin();
    auto c = candidate.begin();
    for (; r != root.end(); ++r, ++c) {
        if (r->empty())
            continue; // trailing separator of the root
        if (c == candidate.end() || *r != *c)
            return false;
    }
    for (; c != candidate.end(); ++c)
        if (!c->empty())
            return true; // at least one component below the root
    return false;
}

// A relative path of plain names only ("a/b.swf": no empty, "." or ".." segment) is already
// its own normal form below the root; most requests look like that.
bool PlainRelative(std::string_view p) {
    if (p.empty() || p.front() == '/')
        return false;
    for (std::size_t start = 0;;) {
        std::size_t end = p.find('/', start);
        std::string_view segment = p.substr(start, end == std::string_view::npos ? end : end - start);
        if (segment.empty() || segment == "." || segment == "..")
            return false;
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}

} // namespace

CacheRoot::CacheRoot(const fs::path& root) : root_(fs::canonical(fs::absolute(root))) {}

std::optional<fs::path> CacheRoot::Relative(std::string_view requested) const {
    if (requested.find('\0') != std::string_view::npos)
        return std::nullopt;
    if (PlainRelative(requested))
        return fs::path(requested);
    fs::path p(requested);
    fs::path full = (p.is_absolute() ? p : root_ / p).lexically_normal();
    if (!Inside(root_, full))
        return std::nullopt;
    return full.lexically_relative(root_);
}

std::optional<fs::path> CacheRoot::Resolve(std::string_view requested) const {
    auto rel = Relative(requested);
    if (!rel)
        return std::nullopt;
    fs::path full = root_ / *rel;
    std::error_code ec;
    fs::path real = fs::weakly_canonical(full, ec);
    if (ec || !Inside(root_, real))
        return std::nullopt;
    // The last component itself may be a link: weakly_canonical resolves it too, so a
    // link to outside is caught above; keep the unresolved name for the caller.
    return full;
}

} // namespace quorvane::helper
