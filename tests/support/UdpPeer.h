// A GPRS terminal's end of the channel for tests: a datagram socket on 127.0.0.1 that talks to the tool's
// UDP server, and the records a terminal sends.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "protocol/Rtu4Class.h"
#include "protocol/Scramble.h"
#include "util/Bytes.h"

namespace brellis::test {

class UdpPeer {
public:
    UdpPeer() {
        // Non-blocking, so recv never waits; Receive waits through poll instead.
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The zeroed port lets the system pick a free one, which getsockname reads back below.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            throw std::runtime_error("peer socket");
        socklen_t size = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
        port_ = ntohs(a.sin_port);
    }
    ~UdpPeer() { ::close(fd_); }
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    int Port() const { return port_; }
    void SendTo(int port, const Bytes& bytes) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        // In a void function, ASSERT_EQ fails the current test and returns from SendTo when fewer
        // bytes than given went out.
        ASSERT_EQ(::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(bytes.size()));
    }
    // The next datagram, empty when none comes within the limit.
    Bytes Receive(std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) const {
        pollfd p{fd_, POLLIN, 0};
        // A time-out or a poll error both give an empty result.
        if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0)
            return {};
        char buffer[2048];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        // A zero-length datagram or a failed recv also gives empty Bytes, the same as a time-out.
        return n > 0 ? Bytes(buffer, static_cast<std::size_t>(n)) : Bytes();
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

inline Bytes Registration(const std::string& id) {
    // The explicit lengths keep the embedded zero bytes, which a C string would end at: four
    // header bytes, the id, "{", then six zeros.
    return Bytes("{\x01\x00\x16", 4) + id + Bytes("{\0\0\0\0\0\0", 7);
}

inline Bytes DataRecord(const std::string& id, const Bytes& frame, const Bytes& garbage = {}) {
    // The garbage sits between "{" and the scrambled frame; by default it is empty.
    return Bytes("{\x09\x00\x10", 4) + id + "{" + garbage + ScrambleFrame(frame, kDeviceTypeRtu42);
}

inline Bytes RegistrationAnswer(const std::string& id) {
    // The same bytes as Header(0x81, id) in UdpServer.h: "{", type, zero, 0x10, the id, "{".
    return Bytes("{\x81\x00\x10", 4) + id + "{";
}

} // namespace brellis::test
