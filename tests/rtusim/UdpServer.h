// A UDP socket on 127.0.0.1 standing in for the tool's GPRS server in the tests of rtu-sim's terminals, and
// the fixed header of the channel's records.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "util/Bytes.h"

namespace brellis::test {

struct Datagram {
    Bytes bytes;
    sockaddr_in from{};
};

class UdpServer {
public:
    // A larger receive buffer (as far as the system allows) holds the registrations of many terminals.
    explicit UdpServer(int receiveBuffer = 0) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        port_ = ntohs(address.sin_port);
        if (receiveBuffer > 0)
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    ~UdpServer() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    UdpServer(const UdpServer&) = delete;
    UdpServer& operator=(const UdpServer&) = delete;

    int Port() const { return port_; }

    std::optional<Datagram> Receive(int limitMs) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, limitMs) <= 0)
            return std::nullopt;
        Datagram d;
        char buffer[2048];
        socklen_t size = sizeof d.from;
        const ssize_t n =
            ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&d.from), &size);
        if (n < 0)
            return std::nullopt;
        d.bytes.assign(buffer, static_cast<std::size_t>(n));
        return d;
    }

    void Send(const Bytes& bytes, const sockaddr_in& to) {
        ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

inline Bytes Header(std::uint8_t type, const std::string& id) {
    return Bytes{'{', static_cast<char>(type), '\0', '\x10'} + id + '{';
}

inline std::string IdOf(const Bytes& datagram) {
    return datagram.size() >= 15 ? datagram.substr(4, 11) : std::string();
}

} // namespace brellis::test
