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
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        error = file + ": " + std::strerror(errno);
        return false;
    }
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        error = file + ": cannot be written";
        return false;
    }
    return true;
}

}  // namespace service
