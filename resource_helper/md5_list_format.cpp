#include "resource_helper/md5_list_format.h"

#include <zlib.h>

namespace quorvane::helper {

bool InflateList(std::string_view compressed, std::string& plain, std::string& error, std::size_t limit) {
    plain.clear();
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) {
        error = "zlib init failed";
        return false;
    }
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    zs.avail_in = static_cast<uInt>(compressed.size());
    char chunk[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(chunk);
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        std::size_t produced = sizeof chunk - zs.avail_out;
        if (plain.size() + produced > limit) {
            inflateEnd(&zs);
            plain.clear();
            error = "list larger than " + std::to_string(limit) + " bytes";
            return false;
        }
        plain.append(chunk, produced);
        if (rc == Z_BUF_ERROR && zs.avail_in == 0)
            break; // input ended before the stream did
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) {
        plain.clear();
        error = rc == Z_DATA_ERROR || rc == Z_NEED_DICT ? "damaged zlib stream" : "truncated zlib stream";
        return false;
    }
    return true;
}

bool ParseListEntries(std::string_view plain, Md5Map& out, std::string& error) {
    std::size_t pos = 0;
    auto field = [&](std::string& value) {
        if (pos >= plain.size())
            return false;
        std::size_t length = static_cast<unsigned char>(plain[pos++]);
        if (plain.size() - pos < length)
            return false;
        value.assign(plain.substr(pos, length));
        pos += length;
        return true;
    };
    while (pos < plain.size()) {
        if (out.size() >= kMaxListEntries) {
            error = "list holds more than " + std::to_string(kMaxListEntries) + " entries";
            return false;
        }
        std::string key, value;
        if (!field(key) || !field(value)) {
            error = "list entry cut off at byte " + std::to_string(pos);
            return false;
        }
        if (!out.emplace(std::move(key), std::move(value)).second) {
            error = "duplicate key in list";
            return false;
        }
    }
    return true;
}

bool ReadList(std::string_view compressed, Md5Map& out, std::string& error) {
    out.clear();
    std::string plain;
    if (!InflateList(compressed, plain, error))
        return false;
    if (!ParseListEntries(plain, out, error)) {
        out.clear();
        return false;
    }
    return true;
}

std::string SerializeListEntries(const std::map<std::string, std::string>& entries, std::size_t* skipped) {
    std::string plain;
    std::size_t left = 0;
    for (const auto& [key, value] : entries) {
        if (key.size() > kMaxEntryField || value.size() > kMaxEntryField) {
            ++left;
            continue;
        }
        plain.push_back(static_cast<char>(key.size()));
        plain += key;
        plain.push_back(static_cast<char>(value.size()));
        plain += value;
    }
    if (skipped)
        *skipped = left;
    return plain;
}

std::string DeflateList(std::string_view plain) {
    uLongf bound = compressBound(static_cast<uLong>(plain.size()));
    std::string out(bound, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &bound, reinterpret_cast<const Bytef*>(plain.data()),
              static_cast<uLong>(plain.size()), Z_DEFAULT_COMPRESSION);
    out.resize(bound);
    return out;
}

std::string DumpListText(const std::map<std::string, std::string>& entries) {
    std::string text;
    for (const auto& [key, value] : entries) {
        text += key;
        text += value;
    }
    return text;
}

} // namespace quorvane::helper
