/*
 * Gives tests outside state that undoes itself, and plain blocking socket calls. TempDir and
 * ScopedEnv make their change on construction and take it back on destruction, so the order of
 * declaration sets the order of clean-up. For HTTP, simple_request writes the text and exchange
 * connects, sends, reads to the end and hands the result to parse_response. A failed exchange
 * comes back as a response with answered false, not as an exception, so tests have to look at that
 * field.
 */
#pragma once

// Small helpers shared by the host's tests: a scratch folder, an
// environment variable set for one test, and a raw HTTP exchange over
// loopback for requests that no well-behaved client would send.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qv::test {

// Owns one folder and removes it with its contents, whatever the test put there. Copying is ruled
// out because two owners would remove the same folder.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and
        // creates the folder with mode 0700.
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-host-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        m_path = pattern;
    }
    ~TempDir()
    {
        // The overload with an error code does not report a failed removal by throwing, which
        // would end the program from inside a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(TempDir const&) = delete;
    TempDir& operator=(TempDir const&) = delete;

    std::filesystem::path const& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Sets a variable, or removes it when given no value, and restores the former state at the end of
// the scope. The environment belongs to the whole process, so other threads must not be reading it
// meanwhile.
class ScopedEnv {
public:
    ScopedEnv(char const* name, std::optional<std::string> value)
        : m_name(name)
    {
        // Copies the old value, since setenv may invalidate the pointer from getenv. A variable
        // that was unset leaves m_old empty, which the destructor tells apart from one set to an
        // empty string.
        if (char const* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// Creates missing parents and replaces an existing file. The length comes from the view, so zero
// bytes are written like others.
inline void write_file(std::filesystem::path const& path, std::string_view bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
inline std::string read_whole_file(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// Returns a connected socket that the caller must close, or -1. A family other than AF_INET takes
// the IPv6 branch.
inline int connect_loopback(uint16_t port, int family = AF_INET)
{
    int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Each single receive may wait ten seconds, so a server that keeps the connection open ends
    // the read instead of hanging the test.
    timeval timeout { 10, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    int result = -1;
    if (family == AF_INET) {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        result = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
        sockaddr_in6 address {};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        address.sin6_addr = in6addr_loopback;
        result = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    if (result != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline void send_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE
        // would end the test program. A send may take part of the bytes, hence the loop. An error
        // just stops sending, as the server may have answered and closed early.
        auto n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

// Reads until the peer closes (or the receive timeout passes).
inline std::string receive_all(int fd)
{
    std::string received;
    char buffer[65536];
    for (;;) {
        auto n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        received.append(buffer, static_cast<size_t>(n));
    }
    return received;
}

// answered separates a parsed reply from silence or unreadable text, which leaves the other fields
// at their defaults.
struct RawResponse {
    int status { 0 };
    std::map<std::string, std::string> headers;
    std::string body;
    bool answered { false };
};

inline RawResponse parse_response(std::string const& text)
{
    RawResponse response;
    auto head_end = text.find("\r\n\r\n");
    if (head_end == std::string::npos || !text.starts_with("HTTP/1."))
        return response;
    response.answered = true;
    // "HTTP/1.1 " is nine characters long, so the number starts at index 9: "HTTP/1.1 404 Not
    // Found" gives 404.
    response.status = std::atoi(text.c_str() + 9);
    size_t line_start = text.find("\r\n") + 2;
    // The last header's line break is the one at head_end, so after it line_start is head_end + 2
    // and the loop stops before the blank line.
    while (line_start < head_end) {
        auto line_end = text.find("\r\n", line_start);
        auto line = text.substr(line_start, line_end - line_start);
        if (auto colon = line.find(':'); colon != std::string::npos) {
            auto value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ')
                value.erase(0, 1);
            // Names keep the case the server sent, so lookups must match it, and a repeated header
            // keeps its last value.
            response.headers[line.substr(0, colon)] = value;
        }
        line_start = line_end + 2;
    }
    // The rest is taken as it came: chunk sizes would stay in the text, and Content-Length is not
    // compared.
    response.body = text.substr(head_end + 4);
    return response;
}

// Sends the request text as it is on a new connection and reads everything
// the server sends until it closes. Requests should ask for
// "Connection: close" so that the server closes after one answer.
inline RawResponse exchange(uint16_t port, std::string_view request, int family = AF_INET)
{
    int fd = connect_loopback(port, family);
    if (fd < 0)
        return {};
    send_all(fd, request);
    auto text = receive_all(fd);
    ::close(fd);
    return parse_response(text);
}

// Each extra header must bring its own line break. Content-Length is added for a non-empty body,
// so a test that wants another length has to write the request itself.
inline std::string simple_request(
    std::string_view method, std::string_view target, std::string_view extra_headers = "", std::string_view body = "")
{
    std::string request
        = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n";
    request += extra_headers;
    if (!body.empty())
        request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    request += "\r\n";
    request += body;
    return request;
}

}
