/*
 * Checks HTTP Digest answers on the server side against one SDigestPolicy. Challenge creates a
 * nonce and records it, with its issue time and a zero count, in a table guarded by m_mutex; it
 * then builds the WWW-Authenticate value. Verify parses an Authorization value with
 * ParseDigestParams, checks its fields against the policy, recomputes the MD5 response, and only
 * then looks at the nonce's age and count. An answer can be accepted only for a nonce that
 * Challenge on the same object issued and that kMaxNonces newer nonces have not yet pushed out.
 */
#include "digest_verifier.h"

#include <cctype>
#include <ctime>
#include <vector>

#include "sim_md5.h"

namespace camsim {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// True for printable ASCII other than space and the listed separators, so "abc-1.2" is one token,
// while a quote, comma or '=' ends one.
bool IsTokenChar(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u > 32 && u < 127 && std::string("()<>@,;:\\\"/[]?={}").find(c) == std::string::npos;
}

std::string Lower(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// Splits on commas, trims spaces and tabs from each item and drops empty items: " auth, ,auth-int
// " gives "auth" and "auth-int", and an empty string gives no items.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        // Passing npos as the length takes the rest of the string for the last item.
        std::string item = text.substr(start, comma == std::string::npos ? comma : comma - start);
        while (!item.empty() && IsBlank(item.front())) {
            item.erase(item.begin());
        }
        while (!item.empty() && IsBlank(item.back())) {
            item.pop_back();
        }
        if (!item.empty()) {
            items.push_back(item);
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return items;
}

// nc must be exactly eight hex digits, such as "0000000a"; "a" and "0000000g" both fail.
bool IsNonceCount(const std::string& nc) {
    if (nc.size() != 8) {
        return false;
    }
    for (char c : nc) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Walks the list once with index i, reading a token key, '=', then a quoted string or a token. Any
// deviation returns false: "a=1," (trailing comma), "A=1, a=2" (both keys lower to "a"), "a=" and
// an empty or all-blank list are all rejected.
bool ParseDigestParams(const std::string& list, std::map<std::string, std::string>* params) {
    params->clear();
    size_t i = 0;
    const size_t n = list.size();
    auto skipBlanks = [&] {
        while (i < n && IsBlank(list[i])) {
            ++i;
        }
    };
    skipBlanks();
    while (i < n) {
        size_t keyStart = i;
        while (i < n && IsTokenChar(list[i])) {
            ++i;
        }
        if (i == keyStart) {
            return false;
        }
        std::string key = Lower(list.substr(keyStart, i - keyStart));
        skipBlanks();
        if (i >= n || list[i] != '=') {
            return false;
        }
        ++i;
        skipBlanks();
        std::string value;
        if (i < n && list[i] == '"') {
            ++i;
            bool closed = false;
            while (i < n) {
                char c = list[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // A backslash takes the next character literally, so "a\"b" yields a"b; a
                // backslash that is the list's last character is kept as is.
                if (c == '\\' && i < n) {
                    c = list[i++];
                }
                value.push_back(c);
            }
            if (!closed) {
                return false;
            }
        } else {
            size_t valueStart = i;
            while (i < n && IsTokenChar(list[i])) {
                ++i;
            }
            if (i == valueStart) {
                return false;
            }
            value = list.substr(valueStart, i - valueStart);
        }
        // emplace fails when the lower-cased key is already present, which is how a key given
        // twice is rejected.
        if (!params->emplace(key, value).second) {
            return false;
        }
        skipBlanks();
        if (i < n) {
            if (list[i] != ',') {
                return false;
            }
            ++i;
            skipBlanks();
            if (i >= n) {
                return false;  // a trailing comma
            }
        }
    }
    return !params->empty();
}

CDigestVerifier::CDigestVerifier(SDigestPolicy policy) : m_policy(std::move(policy)) {}

std::string CDigestVerifier::Challenge(bool stale) {
    std::string nonce;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // The serial, the clock and the object's address go into the hash input, so each call
        // hashes a different string.
        nonce = Md5Hex("camsim-nonce-" + std::to_string(++m_serial) + "-" +
                       std::to_string(static_cast<long long>(time(nullptr))) + "-" +
                       std::to_string(reinterpret_cast<uintptr_t>(this)));
        m_nonces[nonce] = SNonce{std::chrono::steady_clock::now(), 0};
        m_order.push_back(nonce);
        // Evicts oldest first, in issue order; an answer to an evicted nonce then fails as
        // unknown.
        while (m_order.size() > kMaxNonces) {
            m_nonces.erase(m_order.front());
            m_order.pop_front();
        }
    }
    std::string value = "Digest realm=\"" + m_policy.realm + "\", nonce=\"" + nonce + "\"";
    if (!m_policy.qop.empty()) {
        value += ", qop=\"" + m_policy.qop + "\"";
    }
    if (!m_policy.opaque.empty()) {
        value += ", opaque=\"" + m_policy.opaque + "\"";
    }
    // MD5 is the only algorithm offered because Verify computes only MD5.
    value += ", algorithm=MD5";
    if (stale) {
        value += ", stale=true";
    }
    return value;
}

size_t CDigestVerifier::NonceCount() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_nonces.size();
}

EDigestVerdict CDigestVerifier::Verify(const std::string& method, const std::string& requestUri,
                                       const std::string& authorization, std::string* reason) {
    // Every refusal writes its cause into *reason; acceptance clears it at the end.
    auto refuse = [&](const char* why) {
        *reason = why;
        return EDigestVerdict::kRefused;
    };
    // The scheme is the text before the first space or tab, compared case-insensitively; a bare
    // "Digest" with no blank after it is refused here.
    size_t space = authorization.find_first_of(" \t");
    if (space == std::string::npos || Lower(authorization.substr(0, space)) != "digest") {
        return refuse("no Digest answer");
    }
    std::map<std::string, std::string> p;
    if (!ParseDigestParams(authorization.substr(space + 1), &p)) {
        return refuse("malformed Digest answer");
    }
    // Gives an empty string for an absent key; present tells an absent key from a present but
    // empty one, which separates "no opaque" from opaque="".
    auto get = [&p](const char* key, bool* present = nullptr) {
        auto it = p.find(key);
        if (present != nullptr) {
            *present = it != p.end();
        }
        return it == p.end() ? std::string() : it->second;
    };
    const std::string nonce = get("nonce");
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // An unknown nonce is refused first, before any digest is computed.
        if (m_nonces.count(nonce) == 0) {
            return refuse("unknown nonce");
        }
    }
    if (get("username") != m_policy.user) {
        return refuse("wrong user name");
    }
    if (get("realm") != m_policy.realm) {
        return refuse("wrong realm");
    }
    const std::string uri = get("uri");
    if (m_policy.checkUri && uri != requestUri) {
        return refuse("uri differs from the request's");
    }
    bool hasAlgorithm = false;
    const std::string algorithm = get("algorithm", &hasAlgorithm);
    if (hasAlgorithm && Lower(algorithm) != "md5") {
        return refuse("unsupported algorithm");
    }
    bool hasOpaque = false;
    const std::string opaque = get("opaque", &hasOpaque);
    // Once an opaque was issued, it must come back byte for byte equal.
    if (!m_policy.opaque.empty() && (!hasOpaque || opaque != m_policy.opaque)) {
        return refuse("opaque missing or changed");
    }
    if (m_policy.opaque.empty() && hasOpaque && m_policy.refuseStrayOpaque) {
        return refuse("opaque answered although none was issued");
    }
    bool hasQop = false;
    const std::string qop = get("qop", &hasQop);
    const std::string nc = get("nc");
    const std::string cnonce = get("cnonce");
    // HA1 is built from the policy's credentials, not the answer's, so the username check above is
    // what ties the answer to them.
    const std::string ha1 = Md5Hex(m_policy.user + ":" + m_policy.realm + ":" + m_policy.password);
    std::string expected;
    if (m_policy.qop.empty()) {
        // With no qop offered, only the RFC 2069 form is accepted: any qop, nc or cnonce refuses,
        // and the response is MD5(HA1:nonce:MD5(method:uri)).
        if (hasQop || p.count("nc") != 0 || p.count("cnonce") != 0) {
            return refuse("qop answered although none was offered");
        }
        expected = Md5Hex(ha1 + ":" + nonce + ":" + Md5Hex(method + ":" + uri));
    } else {
        bool offered = false;
        // The answer's qop must equal one item of the policy's list exactly: with the policy
        // "auth,auth-int", qop "auth-int" passes. A listed value other than auth or auth-int is
        // still refused below.
        for (const std::string& q : SplitList(m_policy.qop)) {
            offered = offered || q == qop;
        }
        if (!hasQop || !offered || (qop != "auth" && qop != "auth-int")) {
            return refuse("qop missing or not offered");
        }
        if (!IsNonceCount(nc) || cnonce.empty()) {
            return refuse("nc or cnonce missing or malformed");
        }
        std::string a2 = method + ":" + uri;
        if (qop == "auth-int") {
            a2 += ":" + Md5Hex("");  // requests carry no body
        }
        expected =
            Md5Hex(ha1 + ":" + nonce + ":" + nc + ":" + cnonce + ":" + qop + ":" + Md5Hex(a2));
    }
    // The client's response is lower-cased before it is compared with the Md5Hex result.
    if (Lower(get("response")) != expected) {
        return refuse("wrong response");
    }
    // Only a right answer learns that its nonce is stale or its count replayed, so that a
    // client without the password learns nothing from the difference.
    std::lock_guard<std::mutex> guard(m_mutex);
    // Looked up again because the lock was released after the first check, and a concurrent
    // Challenge may have evicted the nonce in between.
    auto it = m_nonces.find(nonce);
    if (it == m_nonces.end()) {
        return refuse("unknown nonce");
    }
    // Age is measured on steady_clock from issue. With a 5000 ms lifetime, a right answer 5000 ms
    // or more later gets kStale, not kRefused; a lifetime of 0 disables expiry.
    if (m_policy.nonceLifetimeMs > 0 && std::chrono::steady_clock::now() - it->second.issued >=
                                            std::chrono::milliseconds(m_policy.nonceLifetimeMs)) {
        *reason = "stale nonce";
        return EDigestVerdict::kStale;
    }
    // hasQop here means nc already passed IsNonceCount, since an answer with qop when none was
    // offered was refused earlier. Counts start above 0: "00000000" is refused, "00000001" is
    // accepted and recorded, and a second "00000001" is refused as a replay.
    if (m_policy.checkNonceCount && hasQop) {
        const uint64_t count = std::stoull(nc, nullptr, 16);
        if (count <= it->second.lastNonceCount) {
            return refuse("nonce count not above the last one");
        }
        it->second.lastNonceCount = count;
    }
    reason->clear();
    return EDigestVerdict::kAccepted;
}

}  // namespace camsim
