#include "engine/platform/Screenshots.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/base/Log.h"

namespace engine {
namespace {

constexpr const char* kTag = "Engine";

}  // namespace

void Platform::Shots::start() {
    if (worker.joinable()) return;
    worker = std::thread([this] { run(); });
}

void Platform::Shots::run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stop || !jobs.empty(); });
        if (jobs.empty()) return;
        Job job = std::move(jobs.front());
        jobs.pop_front();
        ++busy;
        lock.unlock();
        bool ok = Platform::writePNG(job.path, job.rgba.data(), job.width, job.height);
        if (ok) PK_LOGI(kTag, "screenshot %s", job.path.c_str());
        lock.lock();
        --busy;
        if (!ok) failed = true;
        idle.notify_all();
    }
}

void Platform::Shots::push(Job job) {
    start();
    std::lock_guard<std::mutex> lock(mutex);
    jobs.push_back(std::move(job));
    wake.notify_one();
}

bool Platform::Shots::waitAll() {
    std::unique_lock<std::mutex> lock(mutex);
    idle.wait(lock, [this] { return jobs.empty() && busy == 0; });
    bool ok = !failed;
    failed = false;
    return ok;
}

Platform::Shots::~Shots() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
        wake.notify_all();
    }
    if (worker.joinable()) worker.join();
}

// The picture goes to a new file beside PATH, which replaces PATH only once it is complete: a failed
// write leaves whatever stood at PATH as it was, and removes only the file it made itself.
bool Platform::writePNG(const std::string& requested, const uint8_t* rgba, int width, int height) {
    // A link is written through (the link stays); a device, FIFO or folder is never written over.
    std::string path = requested;
    struct stat st;
    if (::stat(requested.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            PK_LOGE(kTag, "cannot write screenshot %s: it is not a regular file", requested.c_str());
            return false;
        }
        char resolved[PATH_MAX];
        if (::realpath(requested.c_str(), resolved)) path = resolved;
    }
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string temp =
        folder + "/." + (slash == std::string::npos ? path : path.substr(slash + 1)) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        PK_LOGE(kTag, "cannot write screenshot %s: %s (in %s)", requested.c_str(), std::strerror(errno),
                folder.c_str());
        return false;
    }
    // mkstemp makes the file for its owner alone; a screenshot is an ordinary file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    FILE* file = ::fdopen(fd, "wb");
    auto fail = [&](const std::string& why) {
        if (file) std::fclose(file);
        ::unlink(temp.c_str());
        PK_LOGE(kTag, "cannot write screenshot %s: %s", requested.c_str(), why.c_str());
        return false;
    };
    if (!file) {
        ::close(fd);
        return fail(std::strerror(errno));
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        if (png) png_destroy_write_struct(&png, nullptr);
        return fail("out of memory");
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        const int error = errno;
        return fail(error ? std::strerror(error) : "the PNG encoder failed");
    }
    errno = 0;
    png_init_io(png, file);
    // Level 1: a frame costs a fraction of the default level's time for a slightly larger file.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png,
                      const_cast<png_bytep>(rgba + static_cast<size_t>(y) * static_cast<size_t>(width) * 4));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(file) != 0 || std::ferror(file)) return fail(std::strerror(errno ? errno : EIO));
    const int closed = std::fclose(file);
    file = nullptr;
    if (closed != 0) return fail(std::strerror(errno));
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail(std::strerror(errno));
    return true;
}

}  // namespace engine
