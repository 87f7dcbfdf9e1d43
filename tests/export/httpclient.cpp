// A few lines of HTTP/1.1 over a socket, enough to ask the exporter and
// to send it what no real client would.
#include "httpclient.h"

#include <arpa/inet.h>
#include <cstdint>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

int connectTo(unsigned port, double seconds) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    timeval limit{};
    limit.tv_sec = static_cast<int>(seconds);
    limit.tv_usec = static_cast<int>((seconds - static_cast<int>(seconds)) * 1e6);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Sends a request whole and reads until the server closes the connection
// (the requests ask for that) or the time is up.
Reply ask(unsigned port, const std::string &request, double seconds) {
    Reply reply;
    int fd = connectTo(port, seconds);
    if (fd < 0)
        return reply;
    std::size_t sent = 0;
    while (sent < request.size()) {
        ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break; // the server may answer and close before reading it all
        sent += static_cast<std::size_t>(n);
    }
    std::string all;
    char buffer[65536];
    ssize_t n;
    while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0)
        all.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    std::string::size_type end = all.find("\r\n\r\n");
    reply.head = all.substr(0, end);
    reply.body = end == std::string::npos ? std::string() : all.substr(end + 4);
    if (all.compare(0, 9, "HTTP/1.1 ") == 0 || all.compare(0, 9, "HTTP/1.0 ") == 0)
        reply.status = std::atoi(all.c_str() + 9);
    return reply;
}

Reply get(unsigned port, const std::string &path, double seconds) {
    return ask(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
               seconds);
}

std::string header(const Reply &reply, const std::string &name) {
    std::string key = "\r\n" + name + ": ";
    std::string::size_type at = reply.head.find(key);
    if (at == std::string::npos)
        return std::string();
    at += key.size();
    return reply.head.substr(at, reply.head.find("\r\n", at) - at);
}
