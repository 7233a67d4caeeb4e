#pragma once
// A download that survives a dropped connection: a later request asks only for the rest (Range) on
// the condition that the file is still the one begun (If-Range), so a file changed on the server
// meanwhile comes whole again and the two never mix. Dropped connections and server errors are tried
// again a bounded number of times, after a growing pause with jitter (so that many clients cut off
// at once do not all come back at once).
//
// Into a file it survives a restart of the program too: the body goes to "<file>.part", which no
// reader takes for the whole file, with the answer's validator beside it in
// "<file>.part.validator"; the file takes its own name only when complete
// and, when the caller gives a check, only when the check passes over the whole of it. A partial
// file without its validator, or longer than the server's file, is thrown away, never continued.
// One download at a time holds a partial file (an advisory lock): a second that finds it held
// ends at once with `busy` and leaves it alone.
#include "platform/http_client.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace quorvane {

struct ResumableOptions {
    // Time-outs, cancel, redirects and progress of each request; maxBodyBytes bounds the whole file.
    // progress gets (bytes of the file in hand, whole length or 0).
    HttpOptions http;
    // Requests in all, the first one included.
    int maxTries = 6;
    // The pause before the second request; each later one doubles, up to maxRetryPause. Each pause
    // is drawn between half of it and all of it.
    std::chrono::milliseconds firstRetryPause{500};
    std::chrono::milliseconds maxRetryPause{16000};
    // Into a file: checks the complete file at the given path before it takes its own name: ""
    // when it may, else why not (the partial file is then thrown away). None: taken as it came.
    std::function<std::string(const std::string& completePath)> verify;
    // Sees each piece as it is kept, with where it lies in the file, so that a caller can sum the
    // file as it arrives instead of reading it back (a piece at 0 begins the file anew).
    std::function<void(std::uint64_t at, const char* bytes, std::size_t length)> observe;
};

// Where a download keeps what has arrived between its requests.
class ResumableStore {
public:
    virtual ~ResumableStore() = default;
    // Bytes kept, and the validator of the file they belong to; "" means they cannot be continued.
    virtual std::uint64_t Kept() const = 0;
    virtual std::string Validator() const = 0;
    // The whole file comes anew, of the version `validator` names ("" none): drop what is kept.
    virtual bool Restart(const std::string& validator) = 0;
    // The file's whole length, once known.
    virtual bool Reserve(std::uint64_t wholeLength) {
        (void)wholeLength;
        return true;
    }
    virtual bool Append(const char* bytes, std::size_t length) = 0;
    // What is kept no longer fits the server's file: forget it.
    virtual void Drop() = 0;
    // Why the last call failed.
    virtual std::string Error() const = 0;
};

struct ResumableResult {
    bool ok = false;
    // No further try can change the outcome (an answer 3xx or 4xx other than 408/429, larger than
    // the limit, refused by the check, or what arrived cannot be kept).
    bool permanent = false;
    bool tooLarge = false;
    bool cancelled = false;
    // Into a file: another download holds the partial file now; nothing was requested or touched.
    bool busy = false;
    std::string error;
    long status = 0; // of the last request
    int requests = 0;
    int restarts = 0;               // partial files thrown away because the server's file changed
    std::uint64_t fileBytes = 0;    // length of the finished file
    std::uint64_t fetchedBytes = 0; // body bytes received over all requests
};

std::string PartialFilePath(const std::string& path);
// Removes what a download to `path` left unfinished: the partial file and its validator (the
// validator even when the partial file cannot go, so that it is never continued). False, with
// why, when the partial file is there and cannot be removed; none there is no failure. Whose the
// files are is for the caller to check.
bool RemovePartialFile(const std::string& path, std::string* why = nullptr);

// Downloads `url` into `store`, going on from what it keeps.
ResumableResult DownloadResumable(const std::string& url, ResumableStore& store,
                                  const ResumableOptions& options = {});

// Downloads `url` to `path` (replacing it), going on from a partial file an earlier call left.
ResumableResult DownloadResumableFile(const std::string& url, const std::string& path,
                                      const ResumableOptions& options = {});

} // namespace quorvane
