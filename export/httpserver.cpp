#include "httpserver.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <microhttpd.h>
#include <netdb.h>
#include <sys/socket.h>

namespace sensor_export {

namespace {

// Marks a connection whose request has been seen once.
char seen;

MHD_Result onRequest(void *server, MHD_Connection *connection, const char *url, const char *method,
                     const char *, const char *, std::size_t *uploadSize, void **context) {
    bool read = std::strcmp(method, MHD_HTTP_METHOD_GET) == 0 ||
                std::strcmp(method, MHD_HTTP_METHOD_HEAD) == 0;
    // A GET is answered once its request is whole, which keeps the
    // connection open for the next one; anything it carries is dropped as
    // it comes. Other methods are refused at once, and libmicrohttpd closes
    // the connection instead of reading what they send.
    if (read && *context == nullptr) {
        *context = &seen;
        return MHD_YES;
    }
    if (read && *uploadSize != 0) {
        *uploadSize = 0;
        return MHD_YES;
    }
    return static_cast<HttpServer *>(server)->answer(connection, method, url) == MHD_YES ? MHD_YES
                                                                                         : MHD_NO;
}

void onMessage(void *server, const char *format, va_list arguments) {
    static_cast<HttpServer *>(server)->log(format, arguments);
}

} // namespace

// libmicrohttpd's own messages (a client that broke off, a refused
// connection) say nothing the operator can act on, and a client could make
// many of them: the first few go to standard error, the rest are dropped.
void HttpServer::log(const char *format, va_list arguments) {
    if (++logged > 20)
        return;
    std::fputs("sensor_export: http: ", stderr);
    std::vfprintf(stderr, format, arguments);
    if (logged == 20)
        std::fputs("sensor_export: http: further messages not shown\n", stderr);
}

struct HttpServer::Body {
    std::string text;
    std::atomic<std::size_t> *total;
};

HttpServer::HttpServer(Handler handler) : handler(std::move(handler)) {}

HttpServer::~HttpServer() {
    stop();
}

void HttpServer::release(void *body) {
    Body *b = static_cast<Body *>(body);
    b->total->fetch_sub(b->text.size());
    delete b;
}

int HttpServer::queue(MHD_Connection *connection, Response response) {
    if (bodyBytes.load() + response.body.size() > BODY_BYTES)
        response = {503,
                    "text/plain; charset=utf-8",
                    "busy: too many answers being sent\n",
                    {{"Retry-After", "1"}}};
    Body *body = new Body{std::move(response.body), &bodyBytes};
    bodyBytes.fetch_add(body->text.size());
    MHD_Response *r = MHD_create_response_from_buffer_with_free_callback_cls(
        body->text.size(), body->text.empty() ? nullptr : &body->text[0], release, body);
    if (r == nullptr) {
        release(body);
        return MHD_NO;
    }
    if (!response.contentType.empty())
        MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, response.contentType.c_str());
    for (const auto &header : response.headers)
        MHD_add_response_header(r, header.first.c_str(), header.second.c_str());
    MHD_Result queued = MHD_queue_response(connection, response.status, r);
    MHD_destroy_response(r);
    return queued;
}

int HttpServer::answer(MHD_Connection *connection, const char *method, const char *url) {
    if (std::strcmp(method, MHD_HTTP_METHOD_GET) != 0 &&
        std::strcmp(method, MHD_HTTP_METHOD_HEAD) != 0)
        return queue(connection, {MHD_HTTP_METHOD_NOT_ALLOWED,
                                  "text/plain; charset=utf-8",
                                  "method not allowed: GET or HEAD\n",
                                  {{MHD_HTTP_HEADER_ALLOW, "GET, HEAD"}}});
    return queue(connection, handler(url));
}

bool HttpServer::start(const std::string &host, unsigned port, std::string &error) {
    addrinfo hints{};
    hints.ai_family = host.empty() ? AF_INET : AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    std::string service = std::to_string(port);
    int status =
        getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found);
    if (status != 0) {
        error = "cannot listen on '" + host + "': " + gai_strerror(status);
        return false;
    }
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ERROR_LOG;
    if (found->ai_family == AF_INET6)
        flags |= MHD_USE_IPv6;
    // Every value handed over is an unsigned int or a size_t, as the
    // library's variadic options take them: no time_t or off_t crosses,
    // whatever width the program's own time_t has.
    daemon = MHD_start_daemon(
        flags, 0, nullptr, nullptr, &onRequest, this, MHD_OPTION_EXTERNAL_LOGGER, &onMessage, this,
        MHD_OPTION_SOCK_ADDR, found->ai_addr, MHD_OPTION_CONNECTION_LIMIT, CONNECTIONS,
        MHD_OPTION_CONNECTION_TIMEOUT, TIMEOUT_SECONDS, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
        REQUEST_MEMORY, MHD_OPTION_PER_IP_CONNECTION_LIMIT, 0u, MHD_OPTION_LISTEN_BACKLOG_SIZE,
        512u, MHD_OPTION_END);
    int saved = errno;
    freeaddrinfo(found);
    if (daemon == nullptr) {
        error = "cannot listen on " + (host.empty() ? std::string("*") : host) + ":" + service +
                (saved != 0 ? std::string(": ") + std::strerror(saved) : std::string());
        return false;
    }
    const MHD_DaemonInfo *info = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT);
    boundPort = info != nullptr ? info->port : port;
    return true;
}

void HttpServer::stop() {
    if (daemon != nullptr) {
        MHD_stop_daemon(daemon);
        daemon = nullptr;
    }
}

} // namespace sensor_export
