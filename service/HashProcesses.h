#pragma once
// Password hashes in processes of their own. Each argon2id hash maps, fills and unmaps tens of MiB;
// done inside the service, every other thread's page faults queue behind that on the process's
// memory map, and requests that need nothing of the hashes wait for them all the same. The helper
// processes are forked when the service starts, run below the requests' CPU priority, and end with it.
#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace service {

class HashProcesses {
public:
    // COUNT helpers. FAST: argon2id at its minimum cost (tests and load runs only), a few KiB and
    // microseconds a hash, done by the caller itself with no helper. Throws std::runtime_error when a
    // helper cannot be started.
    HashProcesses(int count, bool fast);
    ~HashProcesses();
    HashProcesses(const HashProcesses&) = delete;
    HashProcesses& operator=(const HashProcesses&) = delete;

    // Both wait for a free helper. hash() returns "" when hashing failed.
    std::string hash(const std::string& password);
    bool verify(const std::string& hash, const std::string& password);
    // The helpers' process ids (for their memory in load runs).
    std::vector<pid_t> helpers() const;

private:
    struct Helper {
        pid_t pid = -1;
        int fd = -1;
    };
    std::string ask(char op, const std::string& first, const std::string& second);

    mutable std::mutex lock_;
    std::condition_variable free_;
    std::vector<Helper> all_;
    std::vector<Helper> idle_;
    bool fast_;
};

}  // namespace service
