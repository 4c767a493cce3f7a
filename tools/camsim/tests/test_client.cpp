/*
 * A blocking HTTP/1.0 client over the loopback address. Open connects and sends a GET. Get reads
 * until the peer closes, a size limit is reached or the line goes idle, then splits the head from
 * the body and collects every WWW-Authenticate value. Param and DigestAuthorization turn a
 * challenge into an Authorization value, and HeaderOf and SplitParts take apart a multipart body
 * bounded by "--myboundary". No state is kept between calls.
 */
#include "test_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "sim_md5.h"

namespace camsim_test {

int Open(uint16_t port, const std::string& path, const std::string& authorization) {
    // SOCK_CLOEXEC keeps the socket from passing into any program the test process execs.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(port);
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof(sin)) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    // Under HTTP/1.0 the server ends its answer by closing the connection, and Get relies on that
    // close to stop reading.
    std::string req = "GET " + path + " HTTP/1.0\r\n";
    if (!authorization.empty()) {
        req += "Authorization: " + authorization + "\r\n";
    }
    req += "\r\n";
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE. A
    // short send also counts as failure.
    if (send(fd, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size())) {
        close(fd);
        return -1;
    }
    return fd;
}

SAnswer Get(uint16_t port, const std::string& path, const std::string& authorization,
            size_t maxBytes, int idleMs) {
    SAnswer answer;
    const int fd = Open(port, path, authorization);
    if (fd < 0) {
        return answer;
    }
    std::string raw;
    char buf[65536];
    // The limit is checked before each read, so raw can exceed maxBytes by up to one 64 KiB chunk.
    while (raw.size() < maxBytes) {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, idleMs) <= 0) {
            break;
        }
        ssize_t n = recv(fd, buf, sizeof(buf), 0);
        if (n <= 0) {
            break;
        }
        raw.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    size_t end = raw.find("\r\n\r\n");
    // Without a status line or a blank line, all bytes go to body, with status 0 and an empty
    // head.
    if (raw.rfind("HTTP/1.", 0) != 0 || end == std::string::npos) {
        answer.body = raw;
        return answer;
    }
    // The head keeps the CR LF of its last header, so that each header line, the last one
    // included, ends in CR LF for the searches below.
    answer.head = raw.substr(0, end + 2);
    answer.body = raw.substr(end + 4);
    // Offset 9 skips "HTTP/1.x " and lands on the status code.
    answer.status = std::atoi(raw.c_str() + 9);
    size_t pos = 0;
    // The pattern starts with CR LF, so it matches only at the start of a header line. 20 is its
    // length.
    while ((pos = answer.head.find("\r\nWWW-Authenticate: ", pos)) != std::string::npos) {
        pos += 20;
        answer.challenges.push_back(answer.head.substr(pos, answer.head.find("\r\n", pos) - pos));
    }
    return answer;
}

std::string Param(const std::string& challenge, const std::string& key) {
    size_t pos = 0;
    while ((pos = challenge.find(key + "=", pos)) != std::string::npos) {
        // A match counts only at the start or after a space or a comma, so the key "nonce" does
        // not match inside "cnonce=".
        if (pos == 0 || challenge[pos - 1] == ' ' || challenge[pos - 1] == ',') {
            break;
        }
        pos += key.size();
    }
    if (pos == std::string::npos) {
        return std::string();
    }
    size_t start = pos + key.size() + 1;
    if (start < challenge.size() && challenge[start] == '"') {
        return challenge.substr(start + 1, challenge.find('"', start + 1) - start - 1);
    }
    size_t end = challenge.find(',', start);
    return challenge.substr(start, end == std::string::npos ? end : end - start);
}

std::string DigestAuthorization(const std::string& challenge, const SDigestAnswer& a) {
    using camsim::Md5Hex;
    const std::string realm = Param(challenge, "realm");
    const std::string nonce = Param(challenge, "nonce");
    const std::string ha1 = Md5Hex(a.user + ":" + realm + ":" + a.password);
    std::string a2 = a.method + ":" + a.uri;
    // For auth-int, HA2 also covers the hash of an empty body, since a GET carries none.
    if (a.qop == "auth-int") {
        a2 += ":" + Md5Hex("");
    }
    const std::string ha2 = Md5Hex(a2);
    const std::string response =
        a.qop.empty()
            ? Md5Hex(ha1 + ":" + nonce + ":" + ha2)
            : Md5Hex(ha1 + ":" + nonce + ":" + a.nc + ":" + a.cnonce + ":" + a.qop + ":" + ha2);
    std::string line = "Digest username=\"" + a.user + "\", realm=\"" + realm + "\", nonce=\"" +
                       nonce + "\", uri=\"" + a.uri + "\", response=\"" + response + "\"";
    if (!a.qop.empty()) {
        line += ", qop=" + a.qop + ", nc=" + a.nc + ", cnonce=\"" + a.cnonce + "\"";
    }
    const std::string opaque = Param(challenge, "opaque");
    // forceOpaque overrides sendOpaque and sends opaqueOverride even when it is empty.
    if (a.forceOpaque) {
        line += ", opaque=\"" + a.opaqueOverride + "\"";
    } else if (a.sendOpaque && !opaque.empty()) {
        line += ", opaque=\"" + opaque + "\"";
    }
    return line;
}

std::string HeaderOf(const std::string& head, const std::string& name) {
    size_t pos = head.find("\r\n" + name + ": ");
    if (pos == std::string::npos) {
        return std::string();
    }
    // The 4 extra characters are the leading CR LF, the colon and the space.
    pos += name.size() + 4;
    return head.substr(pos, head.find("\r\n", pos) - pos);
}

std::vector<SPart> SplitParts(const std::string& body, bool* truncated) {
    std::vector<SPart> parts;
    if (truncated != nullptr) {
        *truncated = false;
    }
    size_t pos = 0;
    while ((pos = body.find("--myboundary\r\n", pos)) != std::string::npos) {
        size_t headEnd = body.find("\r\n\r\n", pos);
        if (headEnd == std::string::npos) {
            break;
        }
        SPart part;
        part.head = body.substr(pos, headEnd + 2 - pos);
        const std::string length = HeaderOf(part.head, "Content-Length");
        // A missing or non-numeric length gives -1, which ends the list as cut short.
        part.contentLength =
            length.empty() || length.find_first_not_of("0123456789") != std::string::npos
                ? -1
                : std::strtol(length.c_str(), nullptr, 10);
        const size_t dataStart = headEnd + 4;
        // The +2 demands the CR LF after the data as well, so a part whose closing CR LF has not
        // arrived also counts as cut short.
        if (part.contentLength < 0 ||
            dataStart + static_cast<size_t>(part.contentLength) + 2 > body.size()) {
            if (truncated != nullptr) {
                *truncated = true;
            }
            break;
        }
        part.data = body.substr(dataStart, static_cast<size_t>(part.contentLength));
        pos = dataStart + static_cast<size_t>(part.contentLength);
        parts.push_back(std::move(part));
    }
    return parts;
}

}  // namespace camsim_test
