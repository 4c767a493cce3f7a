/*
 * Thin wrappers over BSD sockets for IPv4 TCP clients. Calls that fail return -1 or false and
 * store errno in a thread-local value that SocketLastError returns. A non-blocking connect goes
 * through these steps in order: SocketCreateTcp, SocketSetNonBlocking, SocketConnect returning 1,
 * SocketWaitWritable, and then SocketConnectResult for the outcome. Waits use poll, EINTR is
 * retried inside each call, and CSocket owns a handle so that Close shuts it down and closes it
 * exactly once.
 */
#include "platform/tcp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plat {

const int kSockErrWouldBlock = EWOULDBLOCK;
const int kSockErrTimedOut = ETIMEDOUT;
const int kSockErrConnRefused = ECONNREFUSED;

namespace {

// Each thread keeps its own last error, so connections running on other threads cannot overwrite
// it between a failing call and SocketLastError.
thread_local int t_lastError = 0;

int Fail() {
    t_lastError = errno;
    return -1;
}

// poll, not select: a host holding many files gets descriptors above FD_SETSIZE.
int WaitFor(SocketHandle s, short events, uint32_t timeoutMs) {
    // A negative handle is rejected before poll, which would otherwise ignore that entry and
    // simply wait out the timeout.
    if (s < 0) {
        t_lastError = EBADF;
        return -1;
    }
    pollfd pfd{s, events, 0};
    // poll takes a signed int, and a negative value means waiting forever. Clamping keeps large
    // values finite: 4294967295 ms becomes INT32_MAX instead of turning negative.
    int timeout =
        timeoutMs > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(timeoutMs);
    for (;;) {
        int rc = poll(&pfd, 1, timeout);
        // After an interrupt, poll is called again with the full timeout, not with the time that
        // remains.
        if (rc < 0 && errno == EINTR) {
            continue;
        }
        if (rc < 0) {
            return Fail();
        }
        if (rc == 0) {
            return 0;
        }
        // POLLNVAL means the descriptor is not open. It is reported as EBADF, not as readiness.
        if ((pfd.revents & POLLNVAL) != 0) {
            t_lastError = EBADF;
            return -1;
        }
        // An error or hang-up also makes the next call return at once, as select reports it.
        return 1;
    }
}

}  // namespace

bool ParseIpv4(const char* text, uint32_t* address) {
    if (text == nullptr) {
        return false;
    }
    in_addr addr{};
    if (inet_pton(AF_INET, text, &addr) != 1) {
        return false;
    }
    *address = ntohl(addr.s_addr);
    return true;
}

bool ResolveIpv4(const char* host, uint32_t* address) {
    if (host == nullptr || *host == '\0') {
        return false;
    }
    // A literal address needs no lookup, so getaddrinfo runs only for names.
    if (ParseIpv4(host, address)) {
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &result) != 0 || result == nullptr) {
        return false;
    }
    bool found = false;
    // The first IPv4 entry wins, even if the resolver returned several addresses.
    for (addrinfo* it = result; it != nullptr; it = it->ai_next) {
        if (it->ai_family == AF_INET && it->ai_addr != nullptr) {
            sockaddr_in sin{};
            std::memcpy(&sin, it->ai_addr, sizeof(sin));
            *address = ntohl(sin.sin_addr.s_addr);
            found = true;
            break;
        }
    }
    // The list is freed on the found and the not-found path alike.
    freeaddrinfo(result);
    return found;
}

SocketHandle SocketCreateTcp() {
    // SOCK_CLOEXEC keeps the socket from leaking into processes the host starts.
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (s < 0) {
        return Fail();
    }
    return s;
}

bool SocketSetNonBlocking(SocketHandle s, bool nonBlocking) {
    int flags = fcntl(s, F_GETFL, 0);
    if (flags < 0) {
        // Fail records errno and returns -1, so this returns false.
        return Fail() == 0;
    }
    flags = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (fcntl(s, F_SETFL, flags) != 0) {
        return Fail() == 0;
    }
    return true;
}

int SocketConnect(SocketHandle s, const SIpv4Endpoint& peer) {
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(peer.port);
    sin.sin_addr.s_addr = htonl(peer.address);
    if (connect(s, reinterpret_cast<const sockaddr*>(&sin), sizeof(sin)) == 0) {
        return 0;
    }
    // Every in-progress form is reported as kSockErrWouldBlock with result 1, which tells the
    // caller to wait for writability.
    if (errno == EINPROGRESS || errno == EWOULDBLOCK || errno == EAGAIN) {
        t_lastError = kSockErrWouldBlock;
        return 1;
    }
    return Fail();
}

// The pending connect's error is read through SO_ERROR and returned directly, not stored for
// SocketLastError. A failing getsockopt returns its own errno instead.
int SocketConnectResult(SocketHandle s) {
    int err = 0;
    socklen_t len = sizeof(err);
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0) {
        return errno;
    }
    return err;
}

int SocketWaitReadable(SocketHandle s, uint32_t timeoutMs) {
    return WaitFor(s, POLLIN, timeoutMs);
}

int SocketWaitWritable(SocketHandle s, uint32_t timeoutMs) {
    return WaitFor(s, POLLOUT, timeoutMs);
}

long SocketSend(SocketHandle s, const void* data, size_t len) {
    for (;;) {
        // MSG_NOSIGNAL is what turns a peer's closed connection into EPIPE rather than a SIGPIPE
        // signal.
        ssize_t n = send(s, data, len, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return Fail();
        }
        // A send can take fewer bytes than len, so callers must loop over the rest.
        return static_cast<long>(n);
    }
}

long SocketRecv(SocketHandle s, void* data, size_t len, int flags) {
    for (;;) {
        ssize_t n = recv(s, data, len, flags);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return Fail();
        }
        return static_cast<long>(n);
    }
}

bool SocketSetRecvBuffer(SocketHandle s, int bytes) {
    if (setsockopt(s, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes)) != 0) {
        return Fail() == 0;
    }
    return true;
}

// shutdown ends the connection both ways even if another copy of the descriptor exists, and close
// then releases it.
void SocketShutdownBoth(SocketHandle s) {
    if (s >= 0) {
        shutdown(s, SHUT_RDWR);
    }
}

void SocketClose(SocketHandle s) {
    if (s >= 0) {
        close(s);
    }
}

int SocketLastError() {
    return t_lastError;
}

// The handle is reset so that a second Close, or the destructor after a move, does nothing.
void CSocket::Close() {
    if (m_handle != kInvalidSocket) {
        SocketShutdownBoth(m_handle);
        SocketClose(m_handle);
        m_handle = kInvalidSocket;
    }
}

}  // namespace plat
