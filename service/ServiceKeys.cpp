/*
 * Loads the service's three secrets from a text file, or generates them and writes that file. New
 * text first goes to a temporary name, and a hard link then publishes it under the real one. When
 * the link finds that name already taken, the function calls itself to read what is there.
 */
#include "service/ServiceKeys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "service/Crypto.h"

namespace service {

bool loadOrCreateKeys(const std::string& file, ServiceKeys& keys, std::string& error) {
    std::ifstream in(file);
    if (in) {
        std::string line;
        while (std::getline(in, line)) {
            const size_t eq = line.find('=');
            if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
            // Splitting at the first '=' keeps the "==" that ends 64 bytes in Base64 inside the
            // value. Nothing is trimmed: "modulus =x" gives the name "modulus " and is ignored.
            const std::string name = line.substr(0, eq), value = line.substr(eq + 1);
            if (name == "credential") keys.credential = value;
            if (name == "modulus") keys.modulus = value;
            if (name == "delement") keys.delement = value;
        }
        if (keys.credential.empty() || keys.modulus.empty() || keys.delement.empty()) {
            error = file + ": needs credential, modulus and delement";
            return false;
        }
        return true;
    }
    if (!initCrypto()) {
        error = "libsodium cannot start";
        return false;
    }
    keys.credential = randomBase64(12);
    keys.modulus = randomBase64(64);
    keys.delement = randomBase64(64);
    const std::string text =
        "# The game service's credential and account key pair; keep this file private.\n"
        "credential=" +
        keys.credential + "\nmodulus=" + keys.modulus + "\ndelement=" + keys.delement + "\n";
    // Written in full to a temporary file, synced, and only then linked in under its name: a crash
    // never leaves half a key file, and of two services starting at once the second reads the first's.
    const std::string temporary = file + ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = temporary + ": " + std::strerror(errno);
        return false;
    }
    // A short write counts as a failure. The sync must come before the link, or a power loss could
    // leave the name without its content.
    const bool written =
        ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    // Unlike a rename, a link never replaces an existing file; it fails with EEXIST.
    const bool linked = written && closed && ::link(temporary.c_str(), file.c_str()) == 0;
    // Saved at once, since the unlink below may change errno.
    const int linkError = errno;
    ::unlink(temporary.c_str());
    if (!linked && written && closed && linkError == EEXIST) return loadOrCreateKeys(file, keys, error);
    if (!linked) {
        error = file + ": cannot be written";
        return false;
    }
    // Syncing the folder makes the new name itself durable: "/a/keys" gives "/a", "/keys" gives
    // "/", and "keys" gives ".".
    const size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace service
