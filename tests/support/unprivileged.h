#pragma once
// Runs a check in a forked child that file permissions bind: as root the child first drops to
// user and group 65534 ("nobody"), otherwise it runs as the developer. Permission tests thus
// run the same whether CI runs them as root or a developer runs them as himself.
//
// GoogleTest's assertions do not cross the fork: the check reports through `ChildChecks`, and
// the parent turns what it reported into one failure (or a skip when the child could not drop).
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvane::test {

inline constexpr uid_t kUnprivilegedId = 65534;

class ChildChecks {
public:
    // Records `what` when `ok` is false; returns `ok`.
    bool Expect(bool ok, const std::string& what) {
        if (!ok)
            failures_ += what + "\n";
        return ok;
    }
    const std::string& Failures() const { return failures_; }

private:
    std::string failures_;
};

// A fresh folder the child's user owns, reachable by that user (as root it lives under /tmp:
// the run's own temporary root may be private to root), removed with everything in it.
class UnprivilegedDir {
public:
    UnprivilegedDir() {
        const bool root = ::geteuid() == 0;
        std::string tmpl = (root ? std::string("/tmp") : std::filesystem::temp_directory_path().string()) +
                           "/quorvane-unpriv-XXXXXX";
        if (::mkdtemp(tmpl.data()) == nullptr) {
            unavailable_ = std::string("cannot make a folder: ") + std::strerror(errno);
            return;
        }
        path_ = tmpl + "/";
        if (root && ::chown(tmpl.c_str(), kUnprivilegedId, kUnprivilegedId) != 0)
            unavailable_ = std::string("cannot hand a folder to user 65534: ") + std::strerror(errno);
    }
    ~UnprivilegedDir() {
        if (path_.empty())
            return;
        // The check may have locked folders of its own: open them again so they can go.
        RestoreLocked(path_);
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    UnprivilegedDir(const UnprivilegedDir&) = delete;
    UnprivilegedDir& operator=(const UnprivilegedDir&) = delete;

    // With a trailing '/'.
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + name; }
    // Empty when the folder is ready; else why not.
    const std::string& Unavailable() const { return unavailable_; }

    // Runs `check` in a forked child as the unprivileged user. Returns what it reported
    // (empty: every check held); `skipped` gets the reason when the child could not drop.
    std::string Run(const std::function<void(ChildChecks&)>& check, std::string& skipped) const {
        skipped = unavailable_;
        if (!skipped.empty())
            return {};
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return std::string("pipe: ") + std::strerror(errno);
        const pid_t child = ::fork();
        if (child < 0)
            return std::string("fork: ") + std::strerror(errno);
        if (child == 0) {
            ::close(pipeFds[0]);
            if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 ||
                                     ::setuid(kUnprivilegedId) != 0 || ::setuid(0) == 0)) {
                const std::string why = std::string("cannot drop to user 65534: ") + std::strerror(errno);
                (void)!::write(pipeFds[1], why.data(), why.size());
                ::_exit(3);
            }
            ChildChecks checks;
            try {
                check(checks);
            } catch (const std::exception& e) {
                checks.Expect(false, std::string("the check threw: ") + e.what());
            }
            const std::string& text = checks.Failures();
            for (std::size_t at = 0; at < text.size();) {
                const ssize_t n = ::write(pipeFds[1], text.data() + at, text.size() - at);
                if (n <= 0)
                    break;
                at += static_cast<std::size_t>(n);
            }
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        std::string reported;
        char buffer[512];
        for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                break;
            reported.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(pipeFds[0]);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
            skipped = reported;
            return {};
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            reported += "the child ended abnormally (status " + std::to_string(status) + ")\n";
        return reported;
    }

private:
    // Opens every folder beneath `dir` for its owner (a developer cannot remove what is in a
    // folder of mode 0; root can, but the walk is the same).
    static void RestoreLocked(const std::string& dir) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
            if (entry.is_symlink(ec) || !entry.is_directory(ec))
                continue;
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
            RestoreLocked(entry.path().string());
        }
    }

    std::string path_;
    std::string unavailable_;
};

} // namespace quorvane::test

// Runs `check` (a callable taking `ChildChecks&`) in `dir`'s unprivileged child: what it reports
// fails the test, a child that could not drop skips it with the reason.
#define QV_EXPECT_UNPRIVILEGED(dir, check)                                                                   \
    do {                                                                                                     \
        std::string qvSkipped;                                                                               \
        const std::string qvFailures = (dir).Run((check), qvSkipped);                                        \
        if (!qvSkipped.empty())                                                                              \
            GTEST_SKIP() << qvSkipped;                                                                       \
        EXPECT_EQ(qvFailures, "");                                                                           \
    } while (false)
