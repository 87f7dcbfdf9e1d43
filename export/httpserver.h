#ifndef EXPORT_HTTPSERVER_H
#define EXPORT_HTTPSERVER_H

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct MHD_Daemon;
struct MHD_Connection;

namespace sensor_export {

// A small read-only HTTP server on libmicrohttpd: one internal thread
// waits on epoll for every connection, so a slow or half-open client holds
// a socket and a little memory, never a thread. Bounded: at most
// CONNECTIONS connections, a request (line and headers) of at most
// REQUEST_MEMORY bytes (larger: 431), TIMEOUT_SECONDS without progress
// closes a connection, and at most BODY_BYTES of answers waiting to be sent
// (more: 503), whatever the clients do.
class HttpServer {
public:
    static constexpr unsigned CONNECTIONS = 1024;
    static constexpr unsigned TIMEOUT_SECONDS = 10;
    static constexpr std::size_t REQUEST_MEMORY = 32 * 1024;
    static constexpr std::size_t BODY_BYTES = 32 * 1024 * 1024;

    struct Response {
        unsigned status = 200;
        std::string contentType;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
    };
    // Called in the server's thread for a GET or HEAD of a path (without
    // its query); the server answers other methods itself with 405.
    using Handler = std::function<Response(const std::string &path)>;

    explicit HttpServer(Handler handler);
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // host empty: every IPv4 interface; a name or a numeric IPv4 or IPv6
    // address. Port 0 takes a free port (see port()). False with the
    // reason in error.
    bool start(const std::string &host, unsigned port, std::string &error);
    void stop();
    unsigned port() const { return boundPort; }

    // The library's callbacks, in its thread.
    int answer(MHD_Connection *connection, const char *method, const char *url);
    void log(const char *format, va_list arguments);

private:
    struct Body;
    static void release(void *body);
    int queue(MHD_Connection *connection, Response response);

    Handler handler;
    MHD_Daemon *daemon = nullptr;
    unsigned boundPort = 0;
    std::atomic<std::size_t> bodyBytes{0};
    unsigned logged = 0;
};

} // namespace sensor_export

#endif
