#ifndef TESTS_EXPORT_HTTPCLIENT_H
#define TESTS_EXPORT_HTTPCLIENT_H

#include <string>

// A connected socket to 127.0.0.1:port, or -1; reads and writes on it give
// up after the time given.
int connectTo(unsigned port, double seconds = 10);

struct Reply {
    int status = 0; // 0: no answer
    std::string head;
    std::string body;
};

// Sends a request whole and reads until the server closes the connection
// (ask for that) or the time is up.
Reply ask(unsigned port, const std::string &request, double seconds = 10);
// GET path with Connection: close.
Reply get(unsigned port, const std::string &path, double seconds = 10);
// A header of the reply, or empty.
std::string header(const Reply &reply, const std::string &name);

#endif
