#ifndef QUORVEX_TOOLS_CAMSIM_DIGEST_VERIFIER_H
#define QUORVEX_TOOLS_CAMSIM_DIGEST_VERIFIER_H

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace camsim {

// How strict the server side of HTTP Digest authentication (RFC 2617) is.
struct SDigestPolicy {
    std::string user = "admin";
    std::string password = "admin";
    std::string realm = "camsim";
    // A nonce older than this is stale: a right answer to it is refused with stale=true.
    // 0: nonces never expire.
    uint32_t nonceLifetimeMs = 0;
    // Sent with every challenge and required back unchanged; empty: no opaque is issued.
    std::string opaque;
    // With no opaque issued, an answer that carries one anyway (even opaque="") is refused,
    // as Apache httpd does.
    bool refuseStrayOpaque = false;
    // Every answer to one nonce must carry a larger nc than the last one accepted for it.
    bool checkNonceCount = false;
    // The answer's uri must be the request's URI, byte for byte.
    bool checkUri = true;
    // The qop values offered ("auth", "auth,auth-int"); empty: none, and answers must take
    // the RFC 2069 form without qop, nc and cnonce.
    std::string qop = "auth";
};

enum class EDigestVerdict { kAccepted, kRefused, kStale };

// The nonces a server issued and the answers it has seen to them. Thread-safe: the server
// checks answers on one thread per connection.
class CDigestVerifier {
public:
    // Nonces kept at most; the oldest is forgotten first (an answer to it is then refused
    // as unknown, not as stale).
    static constexpr size_t kMaxNonces = 1024;

    explicit CDigestVerifier(SDigestPolicy policy = SDigestPolicy());

    const SDigestPolicy& Policy() const { return m_policy; }

    // The value of one "WWW-Authenticate:" header carrying a fresh nonce.
    std::string Challenge(bool stale);

    // Checks the value of an "Authorization:" header against the request's method and URI.
    // On refusal, *reason says why (for tests and the log).
    EDigestVerdict Verify(const std::string& method, const std::string& requestUri,
                          const std::string& authorization, std::string* reason);

    // Number of nonces still remembered.
    size_t NonceCount();

private:
    struct SNonce {
        std::chrono::steady_clock::time_point issued;
        uint64_t lastNonceCount = 0;  // 0: no answer accepted yet
    };

    SDigestPolicy m_policy;
    std::mutex m_mutex;  // nonce table and serial
    std::map<std::string, SNonce> m_nonces;
    std::deque<std::string> m_order;  // oldest first
    uint64_t m_serial = 0;
};

// Splits the parameter list of a Digest header (key=value or key="quoted value", separated by
// commas, blanks allowed around "=" and the commas) into lower-cased keys and their values.
// False for a malformed list or a key given twice.
bool ParseDigestParams(const std::string& list, std::map<std::string, std::string>* params);

}  // namespace camsim

#endif  // QUORVEX_TOOLS_CAMSIM_DIGEST_VERIFIER_H
