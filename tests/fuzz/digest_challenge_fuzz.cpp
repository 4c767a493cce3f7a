// Feeds arbitrary bytes, as a camera's 401 answer, to the challenge reader and the
// Authorization line builder. The line must be one complete, well-formed line whatever the
// challenge held, or refused when the challenge could not be answered safely.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "stream/http_digest.h"

namespace {

bool IsLowerHex(const std::string& text) {
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    SDigestChallenge challenge;
    CHttpDigest::ParseChallenge(text, &challenge);
    // Everything taken from the challenge is a piece of the text itself.
    for (const std::string* field : {&challenge.scheme, &challenge.realm, &challenge.nonce,
                                     &challenge.opaque, &challenge.qop}) {
        if (field->size() > size) {
            std::abort();
        }
    }

    CHttpDigest digest;
    digest.method = "GET";
    digest.uri = "/meta.cgi";
    const std::string line = digest.BuildAuthorization(text, "user", "pass");
    if (line.empty()) {
        // Refused only for a value that would break the line, or a line too long for its field.
        bool breaks = false;
        for (const std::string* field : {&challenge.realm, &challenge.nonce, &challenge.opaque}) {
            breaks = breaks || field->find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
        }
        if (!breaks && challenge.realm.size() + challenge.nonce.size() + challenge.opaque.size() <
                           CHttpDigest::kLineField - 300) {
            std::abort();
        }
        return 0;
    }
    if (line.rfind("Authorization: Digest username=\"user\"", 0) != 0 || line.size() < 2 ||
        line.size() >= CHttpDigest::kLineField || line.compare(line.size() - 2, 2, "\r\n") != 0 ||
        line.find_first_of(std::string("\r\n\0", 3)) != line.size() - 2) {
        std::abort();
    }
    if (digest.response.size() != 32 || !IsLowerHex(digest.response) ||
        digest.realm != challenge.realm || digest.nonce != challenge.nonce ||
        (line.find(", opaque=\"", line.find(", response=\"")) != std::string::npos) !=
            challenge.hasOpaque) {
        std::abort();
    }
    return 0;
}
