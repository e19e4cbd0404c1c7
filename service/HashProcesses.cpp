#include "service/HashProcesses.h"

#include <sched.h>
#include <signal.h>
#include <sodium.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

#include "service/Crypto.h"

namespace service {

namespace {

bool writeAll(int fd, const void* data, size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::send(fd, at, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool readAll(int fd, void* data, size_t size) {
    char* at = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// A text as its length (4 bytes) and its bytes; texts here are passwords and hashes, a few hundred
// bytes at most.
constexpr uint32_t kLongest = 4096;

bool writeText(int fd, const std::string& text) {
    const uint32_t size = static_cast<uint32_t>(text.size());
    return writeAll(fd, &size, sizeof size) && writeAll(fd, text.data(), text.size());
}

bool readText(int fd, std::string& text) {
    uint32_t size = 0;
    if (!readAll(fd, &size, sizeof size) || size > kLongest) return false;
    text.resize(size);
    return readAll(fd, text.data(), size);
}

// The answer to one operation: 'H' the hash of FIRST, 'V' "1" when FIRST is the hash of SECOND.
std::string answerTo(char op, const std::string& first, const std::string& second, bool fast) {
    if (op == 'H' && fast) {
        char out[crypto_pwhash_STRBYTES];
        if (crypto_pwhash_str(out, first.data(), first.size(), crypto_pwhash_OPSLIMIT_MIN,
                              crypto_pwhash_MEMLIMIT_MIN) != 0)
            return "";
        return out;
    }
    if (op == 'H') return hashPassword(first);
    if (op == 'V') return verifyPassword(first, second) ? "1" : "0";
    return "";
}

// The helper's loop: an operation byte and two texts in, one text out, until the service goes.
[[noreturn]] void serveHashes(int fd) {
    // Nothing of the service's stays open here but the socket: a helper ends as soon as the service
    // closes its end, or dies.
    if (fd != 3) {
        ::dup2(fd, 3);
        fd = 3;
    }
    if (::close_range(4, ~0U, 0) != 0)
        for (int other = 4; other < 1024; ++other) ::close(other);
    sched_param none{};
    sched_setscheduler(0, SCHED_BATCH, &none);
    setpriority(PRIO_PROCESS, 0, 10);  // a tenth of a busy core's share, or all of an idle one
    for (;;) {
        char op = 0;
        std::string first, second;
        if (!readAll(fd, &op, 1) || !readText(fd, first) || !readText(fd, second)) _exit(0);
        const std::string answer = answerTo(op, first, second, false);
        sodium_memzero(first.data(), first.size());
        sodium_memzero(second.data(), second.size());
        if (!writeText(fd, answer)) _exit(0);
    }
}

}  // namespace

HashProcesses::HashProcesses(int count, bool fast) : fast_(fast) {
    for (int i = 0; i < (fast ? 0 : std::max(1, count)); ++i) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            throw std::runtime_error("no socket for a password hash helper");
        const pid_t pid = ::fork();
        if (pid < 0) {
            ::close(pair[0]);
            ::close(pair[1]);
            throw std::runtime_error("no password hash helper could be started");
        }
        if (pid == 0) serveHashes(pair[1]);
        ::close(pair[1]);
        all_.push_back({pid, pair[0]});
    }
    idle_ = all_;
}

HashProcesses::~HashProcesses() {
    for (const Helper& helper : all_) {
        ::close(helper.fd);
        ::kill(helper.pid, SIGKILL);
        int status = 0;
        while (::waitpid(helper.pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

std::string HashProcesses::ask(char op, const std::string& first, const std::string& second) {
    if (fast_) return answerTo(op, first, second, true);
    Helper helper;
    {
        std::unique_lock<std::mutex> lock(lock_);
        free_.wait(lock, [this] { return !idle_.empty(); });
        helper = idle_.back();
        idle_.pop_back();
    }
    std::string answer;
    const bool ok = writeAll(helper.fd, &op, 1) && writeText(helper.fd, first) &&
                    writeText(helper.fd, second) && readText(helper.fd, answer);
    {
        std::lock_guard<std::mutex> lock(lock_);
        idle_.push_back(helper);
    }
    free_.notify_one();
    if (!ok) throw std::runtime_error("the password hash helper is gone");
    return answer;
}

std::string HashProcesses::hash(const std::string& password) {
    return ask('H', password, "");
}

bool HashProcesses::verify(const std::string& hash, const std::string& password) {
    return ask('V', hash, password) == "1";
}

std::vector<pid_t> HashProcesses::helpers() const {
    std::vector<pid_t> pids;
    for (const Helper& helper : all_) pids.push_back(helper.pid);
    return pids;
}

}  // namespace service
