#pragma once
// What the tests of the engine's renderer processes read from /proc: this process's renderers,
// which of them did a frame's work (the frame fills a large buffer, and the renderer whose
// anonymous memory grew by it is the frame's), and whether a text is in a renderer's memory.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <algorithm>
#include <fcntl.h>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace quorvane::test {

inline QByteArray ProcFile(long pid, const char* name) {
    QFile file(QString("/proc/%1/%2").arg(pid).arg(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline long ParentOf(long pid) {
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const QByteArray stat = ProcFile(pid, "stat");
    const int end = stat.lastIndexOf(')');
    const QList<QByteArray> fields = stat.mid(end + 2).split(' ');
    return end < 0 || fields.size() < 2 ? -1 : fields[1].toLong();
}

// Anonymous memory in KiB, swapped out included.
inline long AnonKiB(long pid) {
    long kib = 0;
    for (const QByteArray& line : ProcFile(pid, "status").split('\n'))
        if (line.startsWith("RssAnon:") || line.startsWith("VmSwap:"))
            kib += line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toLong();
    return kib;
}

// The engine's renderers of this process (children of its zygotes, which are ours) and their
// anonymous memory.
inline std::map<long, long> Renderers() {
    std::map<long, long> out;
    const long self = ::getpid();
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const long pid = entry.toLong(&number);
        if (!number || !ProcFile(pid, "cmdline").contains("QtWebEngineProcess"))
            continue;
        const long parent = ParentOf(pid);
        if (parent != self && ParentOf(parent) == self)
            out[pid] = AnonKiB(pid);
    }
    return out;
}

// A frame's script that fills `mib` MiB and keeps them, then tells its parent "filled".
inline std::string FillingFramePage(int mib) {
    return "<script>window.buffer = new Uint8Array(" + std::to_string(mib) +
           " << 20).fill(7); parent.postMessage('filled', '*');</script>";
}

// The renderer whose anonymous memory grew the most since `before`, if by most of `mib` MiB;
// else 0.
inline long ProcessThatGrew(const std::map<long, long>& before, int mib) {
    long best = 0;
    long most = mib * 1024L * 3 / 4;
    for (const auto& [pid, kib] : Renderers()) {
        const auto old = before.find(pid);
        const long grown = kib - (old == before.end() ? 0 : old->second);
        if (grown >= most) {
            best = pid;
            most = grown;
        }
    }
    return best;
}

// Whether `text` (as bytes, or as UTF-16) is anywhere in the readable memory of `pid`; nothing
// when that memory cannot be read.
inline std::optional<bool> MemoryHolds(long pid, const std::string& text) {
    const int mem = ::open(QString("/proc/%1/mem").arg(pid).toUtf8().constData(), O_RDONLY);
    if (mem < 0)
        return std::nullopt;
    std::string wide;
    for (char c : text)
        wide += std::string{c, '\0'};
    bool readAny = false;
    bool found = false;
    std::vector<char> chunk;
    for (const QByteArray& line : ProcFile(pid, "maps").split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2 || !fields[1].startsWith('r'))
            continue;
        const QList<QByteArray> range = fields[0].split('-');
        bool ok1 = false, ok2 = false;
        const qulonglong from = range.value(0).toULongLong(&ok1, 16);
        const qulonglong to = range.value(1).toULongLong(&ok2, 16);
        if (!ok1 || !ok2 || to - from > (1ull << 30))
            continue;
        constexpr size_t kStep = 1 << 20;
        for (qulonglong at = from; at < to && !found; at += kStep) {
            // Each piece overlaps the next by the text's length, so no match falls between two.
            chunk.resize(std::min<qulonglong>(kStep + wide.size(), to - at));
            const ssize_t got = ::pread(mem, chunk.data(), chunk.size(), static_cast<off_t>(at));
            if (got <= 0)
                break;
            readAny = true;
            const auto end = chunk.begin() + got;
            found = std::search(chunk.begin(), end, text.begin(), text.end()) != end ||
                    std::search(chunk.begin(), end, wide.begin(), wide.end()) != end;
        }
        if (found)
            break;
    }
    ::close(mem);
    if (!readAny)
        return std::nullopt;
    return found;
}

} // namespace quorvane::test
