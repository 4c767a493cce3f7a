#ifndef QUORVEX_STREAM_HTTP_DIGEST_H
#define QUORVEX_STREAM_HTTP_DIGEST_H

#include <cstdint>
#include <string>
#include <string_view>

// What a camera's "WWW-Authenticate" challenge offers; fields are empty when absent.
struct SDigestChallenge {
    std::string scheme;
    std::string realm;
    std::string qop;
    std::string nonce;
    std::string opaque;
    bool hasOpaque = false;  // an opaque="" differs from none
    bool stale = false;
};

// The HTTP Digest context of one camera connection and the computation of its
// "Authorization:" line (RFC 2617, MD5, qop auth). The stream client sets method and uri
// before each computation; every other field is refilled from each new challenge.
class CHttpDigest {
public:
    // The client nonce sent with every line; cameras accept any value, and a fixed one keeps
    // the request reproducible.
    static constexpr const char* kClientNonce = "7f31c08a5be94d26";
    // The field the line is formatted into, terminator included.
    static constexpr size_t kLineField = 2048;

    std::string method;
    std::string scheme;
    std::string username;
    std::string realm;
    std::string nonce;
    std::string uri;
    std::string qop;
    uint32_t nonceCount = 0;
    std::string cnonce;
    std::string response;
    std::string opaque;
    bool hasOpaque = false;
    std::string entityBody;

    // Reads the challenge out of a 401 response, computes the response and returns the
    // complete "Authorization: Digest ..." line followed by "\r\n". The opaque value is
    // echoed only when the challenge had one (servers refuse an invented empty one). Empty
    // when the challenge cannot be answered safely: a value holding CR, LF or NUL, which
    // would end the line early and let the camera write header lines of the next request,
    // or a line that does not fit kLineField.
    std::string BuildAuthorization(std::string_view response401, std::string_view user,
                                   std::string_view password);

    // The line for another request on the same challenge: the nonce count goes up by one,
    // as servers refuse a count they have seen. Empty when the line does not fit kLineField.
    std::string NextAuthorization(std::string_view password);

    // The response value for the current context.
    std::string ComputeResponse(std::string_view password) const;

    // Of several "WWW-Authenticate" headers the first offering the Digest scheme is taken,
    // else the first one.
    static void ParseChallenge(std::string_view text, SDigestChallenge* challenge);
    // Whether some "WWW-Authenticate" header of the text offers the Digest scheme.
    static bool OffersDigest(std::string_view text);

    // A header's value as received. The name matches regardless of case at the start of
    // the text or of a line, followed by ":" or " :"; the value skips leading blanks and ends
    // at the next CRLF or the end of the text.
    static bool FindHeader(std::string_view text, std::string_view name, std::string_view* value);

    // A parameter of a challenge's list ("name=value" entries separated by commas, with
    // optional blanks and tabs around "=" and after the commas), name matched regardless of
    // case, first occurrence. Quoted values lose their quotes; a quote doubled inside them is
    // kept as it is; an unterminated quote gives an empty value. Names inside quoted values
    // are not parameters.
    static bool FindParameter(std::string_view list, std::string_view name, std::string* value);

private:
    // The line of the current context; empty when it does not fit kLineField.
    std::string Line() const;
};

#endif  // QUORVEX_STREAM_HTTP_DIGEST_H
