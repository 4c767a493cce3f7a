#ifndef QUORVEX_TOOLS_CAMSIM_TESTS_TEST_CLIENT_H
#define QUORVEX_TOOLS_CAMSIM_TESTS_TEST_CLIENT_H

#include <cstdint>
#include <string>
#include <vector>

// A minimal HTTP/1.0 client for the simulator's tests, written apart from the library so that
// the simulator is checked against something other than the code it is meant to check.
namespace camsim_test {

struct SAnswer {
    int status = 0;
    std::string head;  // status line and headers
    std::string body;
    std::vector<std::string> challenges;  // values of every WWW-Authenticate header, in order
};

// A connected socket with the request sent, or -1.
int Open(uint16_t port, const std::string& path, const std::string& authorization);

// Sends "GET path HTTP/1.0" with an optional Authorization value and reads until the peer
// closes, maxBytes arrive or nothing comes for idleMs.
SAnswer Get(uint16_t port, const std::string& path, const std::string& authorization,
            size_t maxBytes = 1 << 22, int idleMs = 2000);

// The value of key="value" or key=value in a challenge; empty when absent.
std::string Param(const std::string& challenge, const std::string& key);

// The Digest answer to a challenge, computed here from RFC 2617 with the simulator's MD5
// (checked against reference digests in its own test).
struct SDigestAnswer {
    std::string user = "admin";
    std::string password = "admin";
    std::string method = "GET";
    std::string uri = "/metadata.cgi";
    std::string qop = "auth";  // empty: the RFC 2069 form
    std::string nc = "00000001";
    std::string cnonce = "0a4f113b";
    bool sendOpaque = true;  // echo the challenge's opaque (when it has one)
    std::string opaqueOverride;
    bool forceOpaque = false;  // send opaqueOverride even when the challenge has none
};
std::string DigestAuthorization(const std::string& challenge, const SDigestAnswer& answer);

// One part of a multipart stream.
struct SPart {
    std::string head;
    std::string data;
    long contentLength = -1;
};
// Splits the body after the HTTP head into "--myboundary" parts; a part cut short ends the
// list (and sets *truncated).
std::vector<SPart> SplitParts(const std::string& body, bool* truncated = nullptr);
std::string HeaderOf(const std::string& head, const std::string& name);

}  // namespace camsim_test

#endif  // QUORVEX_TOOLS_CAMSIM_TESTS_TEST_CLIENT_H
