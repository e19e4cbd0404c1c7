// Debian's 32-bit ARM cpp-httplib is built with a 32-bit time_t, and a build with a 64-bit time_t
// (cmake/arm-linux-gnueabihf.cmake) asks for the forms of its time-out setters that take 64-bit
// values, which the library does not have. These are those forms: they hand the seconds and
// microseconds (a few at most) on to the library's own, named by their symbols.
#include <httplib.h>

#include <climits>
#include <ctime>

static_assert(sizeof(time_t) == 8 && sizeof(long) == 4, "only for a 32-bit build with a 64-bit time_t");

namespace {

long narrow(time_t value) {
    return value > LONG_MAX ? LONG_MAX : value < LONG_MIN ? LONG_MIN : static_cast<long>(value);
}

}  // namespace

extern httplib::Server& serverReadTimeout32(httplib::Server*, long,
                                            long) __asm__("_ZN7httplib6Server16set_read_timeoutEll");
extern httplib::Server& serverWriteTimeout32(httplib::Server*, long,
                                             long) __asm__("_ZN7httplib6Server17set_write_timeoutEll");
extern httplib::Server& serverKeepAliveTimeout32(httplib::Server*, long) __asm__(
    "_ZN7httplib6Server22set_keep_alive_timeoutEl");
extern void clientReadTimeout32(httplib::Client*, long,
                                long) __asm__("_ZN7httplib6Client16set_read_timeoutEll");
extern void clientWriteTimeout32(httplib::Client*, long,
                                 long) __asm__("_ZN7httplib6Client17set_write_timeoutEll");
extern void clientConnectionTimeout32(httplib::Client*, long,
                                      long) __asm__("_ZN7httplib6Client22set_connection_timeoutEll");

namespace httplib {

Server& Server::set_read_timeout(time_t sec, time_t usec) {
    return serverReadTimeout32(this, narrow(sec), narrow(usec));
}
Server& Server::set_write_timeout(time_t sec, time_t usec) {
    return serverWriteTimeout32(this, narrow(sec), narrow(usec));
}
Server& Server::set_keep_alive_timeout(time_t sec) {
    return serverKeepAliveTimeout32(this, narrow(sec));
}
void Client::set_read_timeout(time_t sec, time_t usec) {
    clientReadTimeout32(this, narrow(sec), narrow(usec));
}
void Client::set_write_timeout(time_t sec, time_t usec) {
    clientWriteTimeout32(this, narrow(sec), narrow(usec));
}
void Client::set_connection_timeout(time_t sec, time_t usec) {
    clientConnectionTimeout32(this, narrow(sec), narrow(usec));
}

}  // namespace httplib
