/*
 * Exercises the plat TCP wrapper against real loopback sockets: parsing and resolving IPv4
 * addresses, a non-blocking connect and its result, sending and receiving with a raw peer, wait
 * timeouts, refused connections, the owning CSocket handle, and waits on descriptors numbered
 * above 1023. CListener supplies a plain POSIX listening socket, and the descriptor it accepts
 * plays the peer. ConnectTo runs the wrapper's connect sequence: create, switch to non-blocking,
 * connect, and, when the connect is still in progress, wait for writability and read the connect
 * result. Each test closes both of its ends itself.
 */
#include "platform/tcp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "platform/clock.h"

namespace {

// A listening socket on 127.0.0.1 with an ephemeral port.
class CListener {
public:
    // sin_port is left at zero so the kernel picks a free port. getsockname must come after bind
    // to report the port that was chosen.
    CListener() {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&sin), sizeof(sin));
        // A backlog of 4 is enough for the single connection each test queues before Accept.
        listen(m_fd, 4);
        socklen_t len = sizeof(sin);
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&sin), &len);
        m_port = ntohs(sin.sin_port);
    }
    ~CListener() { Close(); }
    // Resetting m_fd to -1 makes a second call do nothing, so the destructor after an explicit
    // Close does not close a descriptor number that may have been reused since.
    void Close() {
        if (m_fd >= 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    // The listener is blocking, so accept returns only once a connection is queued; callers
    // connect before they call this.
    int Accept() { return accept(m_fd, nullptr, nullptr); }
    uint16_t Port() const { return m_port; }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

// Returns a connected non-blocking handle or kInvalidSocket. A SocketConnect result of 0 means
// connected at once, 1 means in progress, and anything else is a failure. In progress also needs a
// writable wait that returns 1 within timeoutMs and a connect result of 0. Each failure path after
// creation closes the handle, so callers only compare the result with kInvalidSocket.
plat::SocketHandle ConnectTo(uint16_t port, uint32_t timeoutMs) {
    plat::SocketHandle s = plat::SocketCreateTcp();
    if (s == plat::kInvalidSocket || !plat::SocketSetNonBlocking(s, true)) {
        return plat::kInvalidSocket;
    }
    plat::SIpv4Endpoint peer;
    // EXPECT_TRUE is used here because gtest's ASSERT macros return void and cannot appear in a
    // function that returns a handle.
    EXPECT_TRUE(plat::ParseIpv4("127.0.0.1", &peer.address));
    peer.port = port;
    int rc = plat::SocketConnect(s, peer);
    if (rc == 1) {
        if (plat::SocketWaitWritable(s, timeoutMs) != 1 || plat::SocketConnectResult(s) != 0) {
            plat::SocketClose(s);
            return plat::kInvalidSocket;
        }
    } else if (rc != 0) {
        plat::SocketClose(s);
        return plat::kInvalidSocket;
    }
    return s;
}

}  // namespace

TEST(TcpSocket, ParsesAndResolvesIpv4) {
    uint32_t addr = 0;
    ASSERT_TRUE(plat::ParseIpv4("192.168.1.20", &addr));
    EXPECT_EQ(0xC0A80114u, addr);
    EXPECT_FALSE(plat::ParseIpv4("192.168.1", &addr));
    EXPECT_FALSE(plat::ParseIpv4("camera", &addr));
    ASSERT_TRUE(plat::ResolveIpv4("localhost", &addr));
    EXPECT_EQ(0x7F000001u, addr);
    EXPECT_FALSE(plat::ResolveIpv4("", &addr));
    // .invalid is a reserved top-level domain, so this lookup fails without relying on what the
    // network's resolver knows.
    EXPECT_FALSE(plat::ResolveIpv4("no-such-host.invalid", &addr));
}

TEST(TcpSocket, ExchangesBytesWithLoopbackListener) {
    CListener listener;
    plat::SocketHandle s = ConnectTo(listener.Port(), 2000);
    ASSERT_NE(plat::kInvalidSocket, s);
    int peer = listener.Accept();
    ASSERT_GE(peer, 0);

    const char request[] = "GET / HTTP/1.0\r\n\r\n";
    // sizeof(request) - 1 leaves out the terminating NUL, so 18 bytes go on the wire.
    EXPECT_EQ(static_cast<long>(sizeof(request) - 1),
              plat::SocketSend(s, request, sizeof(request) - 1));
    // The buffer is zero-filled so the received bytes, which carry no NUL, still end as a string
    // for EXPECT_STREQ.
    char got[64] = {};
    ASSERT_EQ(static_cast<ssize_t>(sizeof(request) - 1), recv(peer, got, sizeof(got), 0));
    EXPECT_STREQ(request, got);

    ASSERT_EQ(5, send(peer, "hello", 5, 0));
    // The handle is non-blocking, so the wait has to come first; otherwise SocketRecv could find
    // nothing yet.
    ASSERT_EQ(1, plat::SocketWaitReadable(s, 2000));
    char buf[16] = {};
    EXPECT_EQ(5, plat::SocketRecv(s, buf, sizeof(buf)));
    EXPECT_STREQ("hello", buf);

    // Peer closes: readable, then a receive of 0; a send must not raise SIGPIPE.
    close(peer);
    ASSERT_EQ(1, plat::SocketWaitReadable(s, 2000));
    EXPECT_EQ(0, plat::SocketRecv(s, buf, sizeof(buf)));
    // Sends after the peer's close can still succeed until the peer's reset comes back. Up to five
    // tries, 10 ms apart, give the reset time to arrive; after that a send must return -1 rather
    // than end the process with SIGPIPE.
    for (int i = 0; i < 5 && plat::SocketSend(s, "x", 1) > 0; ++i) {
        plat::SleepMs(10);
    }
    EXPECT_EQ(-1, plat::SocketSend(s, "x", 1));
    plat::SocketShutdownBoth(s);
    plat::SocketClose(s);
}

TEST(TcpSocket, RefusedConnectionIsReported) {
    // Leaving the block destroys the listener, so the port was free a moment ago and now has
    // nothing listening on it.
    uint16_t port;
    {
        CListener listener;
        port = listener.Port();
    }
    plat::SocketHandle s = plat::SocketCreateTcp();
    ASSERT_NE(plat::kInvalidSocket, s);
    ASSERT_TRUE(plat::SocketSetNonBlocking(s, true));
    plat::SIpv4Endpoint peer{0x7F000001u, port};
    int rc = plat::SocketConnect(s, peer);
    // On loopback the refusal can come at once, as -1 with the code in SocketLastError, or after
    // an in-progress connect, as 1 with the code from SocketConnectResult. Both paths are
    // accepted.
    if (rc == 1) {
        ASSERT_EQ(1, plat::SocketWaitWritable(s, 2000));
        EXPECT_EQ(plat::kSockErrConnRefused, plat::SocketConnectResult(s));
    } else {
        EXPECT_EQ(-1, rc);
        EXPECT_EQ(plat::kSockErrConnRefused, plat::SocketLastError());
    }
    plat::SocketClose(s);
}

TEST(TcpSocket, ReceiveWaitTimesOutOnSilentPeer) {
    CListener listener;
    plat::SocketHandle s = ConnectTo(listener.Port(), 2000);
    ASSERT_NE(plat::kInvalidSocket, s);
    int peer = listener.Accept();
    uint32_t start = plat::TickCount();
    // A return of 0 means the wait ran out with nothing to read. The elapsed time must reach 150
    // ms less 5 ms for tick granularity, and stay under 2000 ms.
    EXPECT_EQ(0, plat::SocketWaitReadable(s, 150));
    // Unsigned subtraction gives the right span even if the tick counter wraps between the two
    // reads.
    uint32_t elapsed = plat::TickCount() - start;
    EXPECT_GE(elapsed, 145u);
    EXPECT_LT(elapsed, 2000u);
    char c;
    // A non-blocking receive with nothing queued fails with -1 and kSockErrWouldBlock, which tells
    // it apart from a closed peer, where the receive returns 0.
    EXPECT_EQ(-1, plat::SocketRecv(s, &c, 1));
    EXPECT_EQ(plat::kSockErrWouldBlock, plat::SocketLastError());
    EXPECT_TRUE(plat::SocketSetRecvBuffer(s, 0));
    close(peer);
    plat::SocketClose(s);
}

TEST(TcpSocket, WaitOnInvalidHandleFails) {
    // For kInvalidSocket both waits report -1, not a timeout of 0.
    EXPECT_EQ(-1, plat::SocketWaitReadable(plat::kInvalidSocket, 10));
    EXPECT_EQ(-1, plat::SocketWaitWritable(plat::kInvalidSocket, 10));
}

TEST(TcpSocket, OwningSocketClosesOnScopeExitAndMove) {
    int fd = -1;
    {
        plat::CSocket owner(plat::SocketCreateTcp());
        ASSERT_TRUE(owner.IsValid());
        fd = owner.Get();
        // The move hands the descriptor over: the source becomes invalid, and the descriptor stays
        // open inside the block.
        plat::CSocket moved(std::move(owner));
        EXPECT_FALSE(owner.IsValid());
        EXPECT_EQ(fd, moved.Get());
        EXPECT_NE(-1, fcntl(fd, F_GETFD));
    }
    // errno is cleared first so that EBADF can only come from this fcntl. The failure shows that
    // the moved-to owner closed the descriptor when the block ended.
    errno = 0;
    EXPECT_EQ(-1, fcntl(fd, F_GETFD));
    EXPECT_EQ(EBADF, errno);

    plat::CSocket released(plat::SocketCreateTcp());
    // Release hands out the descriptor and leaves the owner invalid, so its destructor does not
    // close it; the test closes it itself.
    const int kept = released.Release();
    EXPECT_FALSE(released.IsValid());
    EXPECT_NE(-1, fcntl(kept, F_GETFD));
    plat::SocketClose(kept);
}

// A recorder host holds many files; its sockets get descriptors beyond select's 1024.
TEST(TcpSocket, WaitsWorkOnDescriptorsAbove1023) {
    // The soft open-file limit is raised to 1600, or to the hard limit if that is lower. The test
    // is skipped when 1600 cannot be reached.
    rlimit limit{};
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &limit));
    if (limit.rlim_cur < 1600) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max < 1600 ? limit.rlim_max : 1600;
        ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &raised));
        if (raised.rlim_cur < 1600) {
            GTEST_SKIP() << "the hard limit of open files is " << limit.rlim_max;
        }
    }
    CListener listener;
    plat::SocketHandle low = ConnectTo(listener.Port(), 2000);
    ASSERT_NE(plat::kInvalidSocket, low);
    // F_DUPFD_CLOEXEC returns the lowest free descriptor at or above 1500. Closing the original
    // leaves only this high copy on the connection, and CSocket owns it.
    const int high = fcntl(low, F_DUPFD_CLOEXEC, 1500);
    ASSERT_GE(high, 1500);
    plat::SocketClose(low);
    plat::CSocket s(high);
    int peer = listener.Accept();
    ASSERT_GE(peer, 0);
    // Before any data, readable must time out with 0 while writable returns 1. After the peer
    // sends, readable must return 1. Together these check that both waits work on a descriptor
    // above 1023.
    EXPECT_EQ(0, plat::SocketWaitReadable(s.Get(), 50));
    EXPECT_EQ(1, plat::SocketWaitWritable(s.Get(), 1000));
    ASSERT_EQ(3, send(peer, "abc", 3, 0));
    ASSERT_EQ(1, plat::SocketWaitReadable(s.Get(), 2000));
    char buf[4] = {};
    EXPECT_EQ(3, plat::SocketRecv(s.Get(), buf, 3));
    EXPECT_STREQ("abc", buf);
    close(peer);
    // Restores the limit read at the start, so the rest of the process keeps its usual limit.
    setrlimit(RLIMIT_NOFILE, &limit);
}
