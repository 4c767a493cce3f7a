/*
 * Loopback TCP servers for the stream client tests. CScriptedPeer binds a free port, and a
 * background thread accepts connections one at a time: it reads each request up to its blank line,
 * records it under the mutex, waits the reply's delay, sends the reply's bytes and then closes
 * either in order or with a reset. The destructor raises m_stop, which every wait loop checks, and
 * then joins the thread. CStalledListener keeps a port whose accept queue is full, and UnusedPort
 * yields a port that was bound and then freed.
 */
#include "scripted_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace testkit {

namespace {

// Binding to port 0 lets the kernel pick a free port, and getsockname reads back which one; it is
// returned in host order. On any failure the socket is closed before the throw.
int ListenLoopback(int backlog, uint16_t* port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error("socket");
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        listen(fd, backlog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close(fd);
        throw std::runtime_error("listen");
    }
    *port = ntohs(addr.sin_port);
    return fd;
}

// Returns false on timeout or poll error; true also covers a pending connection or a closed peer.
bool WaitReadable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
}

}  // namespace

CScriptedPeer::CScriptedPeer(std::vector<SReply> script) : m_script(std::move(script)) {
    m_listener = ListenLoopback(16, &m_port);
    m_thread = std::thread([this] { Run(); });
}

// The join returns within about 20 ms once m_stop is set, even during a hold or a delay, and the
// listener is closed only after the thread has stopped polling it.
CScriptedPeer::~CScriptedPeer() {
    m_stop = true;
    m_thread.join();
    close(m_listener);
}

std::vector<std::string> CScriptedPeer::Requests() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

void CScriptedPeer::Run() {
    size_t next = 0;
    while (!m_stop) {
        // Polling with a short timeout instead of blocking in accept lets the loop see m_stop.
        if (!WaitReadable(m_listener, 20)) {
            continue;
        }
        int fd = accept(m_listener, nullptr, nullptr);
        if (fd < 0) {
            continue;
        }
        // Connections are counted even past the end of the script, where they are closed without
        // reading or answering.
        ++m_connections;
        bool reset = false;
        if (next < m_script.size()) {
            reset = m_script[next].reset;
            Serve(fd, m_script[next++]);
        }
        if (reset) {
            // Time for the answer to be read: a reset throws away what is still unread.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            // Lingering for 0 seconds makes close send a reset.
            linger off{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &off, sizeof(off));
        } else {
            // Shutdown sends an orderly end in both directions before the close.
            shutdown(fd, SHUT_RDWR);
        }
        close(fd);
    }
}

void CScriptedPeer::Serve(int fd, const SReply& reply) {
    std::string request;
    char buf[512];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Reading stops at the first blank line, after two seconds, on stop or when the peer closes;
    // whatever arrived is recorded, possibly incomplete and possibly with bytes past the blank
    // line.
    while (request.find("\r\n\r\n") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline && !m_stop) {
        if (!WaitReadable(fd, 20)) {
            continue;
        }
        ssize_t n = recv(fd, buf, sizeof(buf), 0);
        if (n <= 0) {
            break;
        }
        request.append(buf, static_cast<size_t>(n));
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(request);
    }
    // The delay counts from the end of the request, and the 5 ms sleeps let m_stop cut it short.
    const auto answerAt =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(reply.delayMs);
    while (!m_stop && std::chrono::steady_clock::now() < answerAt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    size_t sent = 0;
    while (sent < reply.bytes.size()) {
        // Send may write only part of the bytes, so the loop continues from the offset;
        // MSG_NOSIGNAL keeps a closed client from raising SIGPIPE, and an error ends sending
        // silently.
        ssize_t n = send(fd, reply.bytes.data() + sent, reply.bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            break;
        }
        sent += static_cast<size_t>(n);
    }
    // A held connection stays open until the destructor sets m_stop.
    while (reply.hold && !m_stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

CStalledListener::CStalledListener() {
    m_listener = ListenLoopback(0, &m_port);
    // A backlog of 0 still admits one connection; it fills the queue.
    m_filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(m_port);
    if (connect(m_filler, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        throw std::runtime_error("filler connect");
    }
}

CStalledListener::~CStalledListener() {
    close(m_filler);
    close(m_listener);
}

uint16_t UnusedPort() {
    uint16_t port = 0;
    int fd = ListenLoopback(1, &port);
    close(fd);
    return port;
}

}  // namespace testkit
