#include "platform/resumable_download.h"

#include "os/huge_pages.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace quorvane {
namespace {

std::string SystemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// What may ask for the rest of the file: a strong entity tag, else the modification date
// (If-Range takes no weak tag).
std::string RangeValidator(const std::string& etag, const std::string& lastModified) {
    if (!etag.empty() && etag.rfind("W/", 0) != 0)
        return etag;
    return lastModified;
}

// Hands one answer's body to the store: the rest after what it keeps for a matching 206, the whole
// file for a 200, nothing for any other answer.
class StoreSink : public HttpBodySink {
public:
    StoreSink(ResumableStore& store, std::uint64_t offset, std::uint64_t cap, const ResumableOptions& options)
        : store_(store), offset_(offset), cap_(cap), observe_(options.observe) {}

    bool Begin(const HttpHead& head) override {
        begun_ = true;
        if (head.status == 206 && offset_ > 0 && head.rangeStart == static_cast<std::int64_t>(offset_)) {
            if (head.rangeTotal >= 0 && !store_.Reserve(static_cast<std::uint64_t>(head.rangeTotal)))
                return MarkFailed();
            return true;
        }
        if (head.status != 200) {
            discarded_ = true;
            return true;
        }
        // The whole file: what was kept is of another version (or none was asked for).
        restarted_ = offset_ > 0;
        offset_ = 0;
        return store_.Restart(RangeValidator(head.etag, head.lastModified)) || MarkFailed();
    }
    bool Reserve(std::size_t bytes) override {
        if (discarded_ || offset_ > 0)
            return true; // a 206's whole length came with its range
        return store_.Reserve(bytes) || MarkFailed();
    }
    bool Append(const char* bytes, std::size_t length) override {
        if (discarded_)
            return true;
        if (offset_ + written_ + length > cap_) {
            tooLarge_ = true;
            return false;
        }
        if (!store_.Append(bytes, length))
            return MarkFailed();
        if (observe_)
            observe_(offset_ + written_, bytes, length);
        written_ += length;
        return true;
    }

    std::uint64_t Start() const { return offset_; }
    bool Begun() const { return begun_; }
    bool Discarded() const { return discarded_; }
    bool Restarted() const { return restarted_; }
    bool TooLarge() const { return tooLarge_; }
    bool Failed() const { return failed_; }

private:
    bool MarkFailed() {
        failed_ = true;
        return false;
    }

    ResumableStore& store_;
    std::uint64_t offset_;
    std::uint64_t cap_;
    const std::function<void(std::uint64_t, const char*, std::size_t)>& observe_;
    std::uint64_t written_ = 0;
    bool begun_ = false;
    bool discarded_ = false;
    bool restarted_ = false;
    bool tooLarge_ = false;
    bool failed_ = false;
};

// An answer that a later request cannot change: a client error, or a redirect not taken (to
// anything but the web, or one too many).
bool PermanentStatus(long status) {
    return status >= 300 && status < 500 && status != 408 && status != 429;
}

// Sleeps `pause`, waking early when the download is cancelled. False when cancelled.
bool PauseUnlessCancelled(std::chrono::milliseconds pause, const std::atomic<bool>* cancel) {
    const auto end = std::chrono::steady_clock::now() + pause;
    while (std::chrono::steady_clock::now() < end) {
        if (cancel && cancel->load())
            return false;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(20), end - std::chrono::steady_clock::now()));
    }
    return !(cancel && cancel->load());
}

std::string ValidatorPathOf(const std::string& partPath) {
    return partPath + ".validator";
}

// "<file>.part" with its validator beside it in "<file>.part.validator".
class PartialFile : public ResumableStore {
public:
    explicit PartialFile(std::string part) : part_(std::move(part)), validatorPath_(ValidatorPathOf(part_)) {
        // Non-blocking: a fifo planted under the name must not hold the open.
        fd_ = ::open(part_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd_ < 0) {
            error_ = SystemError("cannot write", part_);
            return;
        }
        struct stat status {};
        if (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
            // Not a file of ours: never written, never removed.
            error_ = "cannot write " + part_ + ": not a regular file of this user";
            ::close(fd_);
            fd_ = -1;
            return;
        }
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            busy_ = errno == EWOULDBLOCK;
            error_ = busy_ ? "partial file " + part_ + " is in use by another download"
                           : SystemError("cannot lock", part_);
            ::close(fd_);
            fd_ = -1;
            return;
        }
        ::fchmod(fd_, 0600);
        validator_ = ReadValidator();
        // Bytes without the validator of the file they came from cannot be continued.
        if (validator_.empty() && status.st_size > 0 && ::ftruncate(fd_, 0) != 0) {
            error_ = SystemError("cannot write", part_);
            return;
        }
        if (!validator_.empty())
            kept_ = static_cast<std::uint64_t>(status.st_size);
        if (::lseek(fd_, static_cast<off_t>(kept_), SEEK_SET) < 0)
            error_ = SystemError("cannot write", part_);
    }
    ~PartialFile() override {
        Close();
        if (pending_)
            UnmapHugePages(pending_, kHugePageBytes);
    }

    bool Usable() const { return fd_ >= 0 && error_.empty(); }
    bool Busy() const { return busy_; }
    bool Close() {
        if (fd_ < 0)
            return true;
        const bool flushed = Flush();
        const bool closed = ::close(fd_) == 0;
        fd_ = -1;
        return flushed && closed;
    }
    void Remove() {
        Close();
        ::unlink(validatorPath_.c_str());
        ::unlink(part_.c_str());
    }
    const std::string& ValidatorPath() const { return validatorPath_; }

    std::uint64_t Kept() const override { return kept_; }
    std::string Validator() const override { return validator_; }
    bool Restart(const std::string& validator) override {
        pendingSize_ = 0;
        if (!Empty())
            return Fail(part_);
        kept_ = 0;
        validator_ = validator;
        // A validator cut short by a crash only fails the condition: the server then sends the
        // whole file again.
        if (validator.empty())
            return ::unlink(validatorPath_.c_str()) == 0 || errno == ENOENT || Fail(validatorPath_);
        const int fd =
            ::open(validatorPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return Fail(validatorPath_);
        const bool written =
            ::write(fd, validator.data(), validator.size()) == static_cast<ssize_t>(validator.size());
        return (::close(fd) == 0 && written) || Fail(validatorPath_);
    }
    bool Append(const char* bytes, std::size_t length) override {
        // The client hands the body over in pieces of 16 KiB: gathered (in one huge page, which
        // costs one fault where 4 KiB pages would cost 512), they cost one write per 2 MiB
        // instead of one per piece.
        if (pendingSize_ + length > kHugePageBytes && !Flush())
            return false;
        if (!pending_)
            pending_ = static_cast<char*>(MapHugePages(kHugePageBytes));
        if (!pending_ || length >= kHugePageBytes)
            return WriteAll(bytes, length);
        std::memcpy(pending_ + pendingSize_, bytes, length);
        pendingSize_ += length;
        kept_ += length;
        return true;
    }
    void Drop() override {
        pendingSize_ = 0;
        if (!Empty())
            Fail(part_);
        ::unlink(validatorPath_.c_str());
        kept_ = 0;
        validator_.clear();
    }
    std::string Error() const override { return error_; }

private:
    // Empties the file. One empty already is left as it is: ext4 writes a file truncated to
    // nothing out to the disk when it is closed (its guard for files rewritten in place), which
    // would make every fresh download wait for the disk.
    bool Empty() {
        struct stat status {};
        if (::fstat(fd_, &status) != 0 || (status.st_size > 0 && ::ftruncate(fd_, 0) != 0))
            return false;
        return ::lseek(fd_, 0, SEEK_SET) == 0;
    }
    // Writes what was gathered; kept_ counts it already.
    bool Flush() {
        kept_ -= pendingSize_;
        const bool written = WriteAll(pending_, pendingSize_);
        pendingSize_ = 0;
        return written;
    }
    bool WriteAll(const char* bytes, std::size_t length) {
        while (length > 0) {
            const ssize_t n = ::write(fd_, bytes, length);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return Fail(part_);
            bytes += n;
            length -= static_cast<std::size_t>(n);
            kept_ += static_cast<std::uint64_t>(n);
        }
        return true;
    }
    std::string ReadValidator() const {
        const int fd = ::open(validatorPath_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return {};
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        ::close(fd);
        if (n <= 0 || static_cast<std::size_t>(n) == sizeof buffer)
            return {};
        std::string text(buffer, static_cast<std::size_t>(n));
        // One header value on one line; anything else is not ours to send.
        if (text.find_first_of("\r\n") != std::string::npos)
            return {};
        return text;
    }
    bool Fail(const std::string& path) {
        error_ = SystemError("cannot write", path);
        return false;
    }

    std::string part_;
    std::string validatorPath_;
    int fd_ = -1;
    bool busy_ = false;
    // Appended, not yet written (counted in kept_).
    char* pending_ = nullptr;
    std::size_t pendingSize_ = 0;
    std::uint64_t kept_ = 0;
    std::string validator_;
    std::string error_;
};

} // namespace

std::string PartialFilePath(const std::string& path) {
    return path + ".part";
}

bool RemovePartialFile(const std::string& path, std::string* why) {
    const std::string partPath = PartialFilePath(path);
    std::error_code partError;
    std::filesystem::remove(partPath, partError);
    std::error_code ignored;
    std::filesystem::remove(ValidatorPathOf(partPath), ignored);
    if (partError && why)
        *why = partError.message();
    return !partError;
}

ResumableResult DownloadResumable(const std::string& url, ResumableStore& store,
                                  const ResumableOptions& options) {
    ResumableResult result;
    const std::uint64_t cap = options.http.maxBodyBytes;
    std::mt19937_64 jitter(std::random_device{}());
    std::chrono::milliseconds pause = options.firstRetryPause;
    for (;;) {
        // What is kept counts only with the validator of the file it was begun from.
        std::uint64_t offset = store.Validator().empty() ? 0 : store.Kept();
        if (offset >= cap) {
            store.Drop();
            offset = 0;
        }
        HttpOptions http = options.http;
        if (offset > 0) {
            http.headers.push_back("Range: bytes=" + std::to_string(offset) + "-");
            http.headers.push_back("If-Range: " + store.Validator());
        }
        StoreSink sink(store, offset, cap, options);
        http.sink = &sink;
        http.progress = [&](std::uint64_t received, std::uint64_t total) {
            if (!options.http.progress)
                return true;
            return options.http.progress(sink.Start() + received, total > 0 ? sink.Start() + total : 0);
        };
        const HttpResult got = HttpGet(url, http);
        ++result.requests;
        result.status = got.status;
        result.fetchedBytes += got.bodyBytes;
        result.restarts += sink.Restarted() ? 1 : 0;

        if (sink.Failed()) {
            result.permanent = true;
            result.error = store.Error();
            return result;
        }
        if (sink.TooLarge() || got.overCap) {
            store.Drop();
            result.permanent = result.tooLarge = true;
            result.error = "file larger than " + std::to_string(cap) + " bytes";
            return result;
        }
        if (got.ok && !sink.Discarded()) {
            // An empty file comes without a body to begin.
            if (got.status == 200 && !sink.Begun() &&
                !store.Restart(RangeValidator(got.etag, got.lastModified))) {
                result.permanent = true;
                result.error = store.Error();
                return result;
            }
            // A 206 that ends before the length it announced is one more dropped connection.
            if (got.status != 206 || got.rangeTotal < 0 ||
                store.Kept() == static_cast<std::uint64_t>(got.rangeTotal)) {
                result.ok = true;
                result.fileBytes = store.Kept();
                return result;
            }
        } else if (got.status == 416 && offset > 0 && got.rangeTotal >= 0 &&
                   static_cast<std::uint64_t>(got.rangeTotal) == offset) {
            // Asked for the bytes after a file kept whole (a run ended before it took its name):
            // the server's file has that length, and If-Range held, or it would have come whole.
            result.ok = true;
            result.fileBytes = store.Kept();
            return result;
        } else if (got.status == 416 || (got.ok && sink.Discarded())) {
            // The range does not fit the file the server has now: begin again at once.
            store.Drop();
            ++result.restarts;
            if (result.requests < options.maxTries)
                continue;
        }
        result.error = got.ok ? "incomplete answer" : got.error;
        if (options.http.cancel && options.http.cancel->load()) {
            result.cancelled = true;
            return result;
        }
        if (PermanentStatus(got.status)) {
            store.Drop();
            result.permanent = true;
            return result;
        }
        if (result.requests >= options.maxTries)
            return result; // what arrived stays for a later call
        std::uniform_int_distribution<long long> draw(pause.count() / 2, pause.count());
        if (!PauseUnlessCancelled(std::chrono::milliseconds(draw(jitter)), options.http.cancel)) {
            result.cancelled = true;
            return result;
        }
        pause = std::min(pause * 2, options.maxRetryPause);
    }
}

ResumableResult DownloadResumableFile(const std::string& url, const std::string& path,
                                      const ResumableOptions& options) {
    const std::string partPath = PartialFilePath(path);
    PartialFile part(partPath);
    ResumableResult result;
    if (!part.Usable()) {
        result.permanent = !part.Busy();
        result.busy = part.Busy();
        result.error = part.Error();
        return result;
    }
    result = DownloadResumable(url, part, options);
    if (!part.Close() && result.ok) {
        result.ok = false;
        result.permanent = true;
        result.error = SystemError("cannot write", partPath);
    }
    if (result.permanent)
        part.Remove();
    if (!result.ok)
        return result;
    if (options.verify) {
        std::string refusal = options.verify(partPath);
        if (!refusal.empty()) {
            part.Remove();
            result.ok = false;
            result.permanent = true;
            result.error = std::move(refusal);
            return result;
        }
    }
    if (std::rename(partPath.c_str(), path.c_str()) != 0) {
        result.ok = false;
        result.permanent = true;
        result.error = SystemError("cannot rename to", path);
        return result;
    }
    ::unlink(part.ValidatorPath().c_str());
    return result;
}

} // namespace quorvane
