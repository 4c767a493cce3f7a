/*
 * Builds HTTP Digest Authorization lines for a camera from its 401 reply. The reply's
 * WWW-Authenticate headers are found line by line, a Digest challenge is preferred over other
 * schemes, and its parameters are read from the comma-separated list that follows the scheme.
 * BuildAuthorization copies realm, nonce and opaque into the object and computes an MD5 response
 * over them; NextAuthorization reuses that stored state with the next nonce count, so it relies on
 * a BuildAuthorization having filled it. Line assembles the header from the members and gives an
 * empty string when the result would not fit kLineField.
 */
#include "stream/http_digest.h"

#include <cstdio>
#include <vector>

#include "stream/md5.h"

namespace {

// ASCII only. The length is kept, so offsets found in a lowered copy also hold for the original
// text.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string Join(std::initializer_list<std::string_view> parts) {
    std::string joined;
    bool first = true;
    for (std::string_view part : parts) {
        if (!first) {
            joined += ':';
        }
        joined.append(part);
        first = false;
    }
    return joined;
}

std::string Hex8(uint32_t value) {
    char buf[9];
    std::snprintf(buf, sizeof(buf), "%08x", value);
    return buf;
}

}  // namespace

bool CHttpDigest::FindHeader(std::string_view text, std::string_view name,
                             std::string_view* value) {
    // The name matches case-insensitively at the start of the text or right after a line feed,
    // with an optional single space before the colon. The first such header is taken; its value
    // skips leading blanks and runs to the next CR LF or the end of the text.
    const std::string lowerText = Lower(text);
    const std::string lowerName = Lower(name);
    const std::string_view hay(lowerText);
    size_t valueStart = std::string_view::npos;

    const std::string colon = lowerName + ":";
    const std::string spaceColon = lowerName + " :";
    if (hay.substr(0, colon.size()) == colon) {
        valueStart = colon.size();
    } else if (hay.substr(0, spaceColon.size()) == spaceColon) {
        valueStart = spaceColon.size();
    } else {
        const std::string lineColon = "\n" + colon;
        const std::string lineSpaceColon = "\n" + spaceColon;
        size_t at = hay.find(lineColon);
        if (at != std::string_view::npos) {
            valueStart = at + lineColon.size();
        } else if ((at = hay.find(lineSpaceColon)) != std::string_view::npos) {
            valueStart = at + lineSpaceColon.size();
        }
    }
    if (valueStart == std::string_view::npos) {
        return false;
    }
    while (valueStart < text.size() && (text[valueStart] == ' ' || text[valueStart] == '\t')) {
        ++valueStart;
    }
    size_t end = text.find("\r\n", valueStart);
    if (end == std::string_view::npos) {
        end = text.size();
    }
    *value = text.substr(valueStart, end - valueStart);
    return true;
}

// Reads a list such as realm="cam", nonce=abc and gives the first value whose name matches
// case-insensitively; an empty name never matches. Quoted values lose their quotes but a doubled
// quote inside stays as two, and unquoted values lose trailing blanks.
bool CHttpDigest::FindParameter(std::string_view list, std::string_view name, std::string* value) {
    const std::string key = Lower(name);
    const size_t n = list.size();
    size_t i = 0;
    while (i < n) {
        while (i < n && (IsBlank(list[i]) || list[i] == ',')) {
            ++i;
        }
        const size_t nameStart = i;
        while (i < n && list[i] != '=' && list[i] != ',' && !IsBlank(list[i])) {
            ++i;
        }
        const bool matches = Lower(list.substr(nameStart, i - nameStart)) == key && !key.empty();
        while (i < n && IsBlank(list[i])) {
            ++i;
        }
        if (i >= n || list[i] != '=') {
            // A token without a value, such as the scheme of a further challenge.
            while (i < n && list[i] != ',') {
                ++i;
            }
            continue;
        }
        ++i;
        while (i < n && IsBlank(list[i])) {
            ++i;
        }
        std::string_view found;
        if (i < n && list[i] == '"') {
            const size_t open = i;
            size_t pos = open + 1;
            bool terminated = false;
            for (;;) {
                const size_t quote = list.find('"', pos);
                if (quote == std::string_view::npos) {
                    break;
                }
                // A doubled quote does not end the value.
                if (quote + 1 < n && list[quote + 1] == '"') {
                    pos = quote + 2;
                    continue;
                }
                found = list.substr(open + 1, quote - open - 1);
                terminated = true;
                i = quote + 1;
                break;
            }
            if (!terminated) {
                // Unterminated: the value cannot be trusted, and nothing follows it.
                if (matches) {
                    value->clear();
                    return true;
                }
                return false;
            }
            while (i < n && list[i] != ',') {
                ++i;
            }
        } else {
            const size_t valueStart = i;
            while (i < n && list[i] != ',') {
                ++i;
            }
            size_t valueEnd = i;
            while (valueEnd > valueStart && IsBlank(list[valueEnd - 1])) {
                --valueEnd;
            }
            found = list.substr(valueStart, valueEnd - valueStart);
        }
        if (matches) {
            *value = std::string(found);
            return true;
        }
    }
    return false;
}

namespace {

// Every "WWW-Authenticate" value of the text, in order. A header starts the text or a line
// and its value ends at the next CR LF, as FindHeader takes it.
std::vector<std::string_view> ChallengeHeaders(std::string_view text) {
    std::vector<std::string_view> values;
    const std::string lower = Lower(text);
    const std::string_view hay(lower);
    constexpr std::string_view kName = "www-authenticate";
    // Only line starts are tested, so the name appearing inside another header's value is not
    // taken.
    for (size_t lineStart = 0; lineStart < text.size();) {
        if (hay.substr(lineStart, kName.size()) == kName) {
            size_t at = lineStart + kName.size();
            if (at < hay.size() && hay[at] == ' ') {
                ++at;
            }
            if (at < hay.size() && hay[at] == ':') {
                std::string_view value;
                // FindHeader sees the text from this line on, so it returns this header's value
                // and not an earlier one's.
                CHttpDigest::FindHeader(text.substr(lineStart), kName, &value);
                values.push_back(value);
            }
        }
        const size_t newline = text.find('\n', lineStart);
        if (newline == std::string_view::npos) {
            break;
        }
        lineStart = newline + 1;
    }
    return values;
}

// The scheme runs to the first blank; a header without a blank, such as a bare scheme, is not
// split.
bool SplitScheme(std::string_view header, std::string_view* scheme, std::string_view* params) {
    size_t space = header.find_first_of(" \t");
    if (space == std::string_view::npos) {
        return false;
    }
    *scheme = header.substr(0, space);
    *params = header.substr(space + 1);
    return true;
}

bool IsDigestHeader(std::string_view header) {
    std::string_view scheme;
    std::string_view params;
    return SplitScheme(header, &scheme, &params) && Lower(scheme) == "digest";
}

// The length of 3 puts the NUL into the set.
bool HoldsLineBreakOrNul(const std::string& value) {
    return value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
}

}  // namespace

bool CHttpDigest::OffersDigest(std::string_view text) {
    for (std::string_view header : ChallengeHeaders(text)) {
        if (IsDigestHeader(header)) {
            return true;
        }
    }
    return false;
}

// *challenge is cleared first, so a reply without a challenge leaves every field empty. The first
// Digest challenge wins, otherwise the first header of any scheme is read. stale is true only for
// exactly "true".
void CHttpDigest::ParseChallenge(std::string_view text, SDigestChallenge* challenge) {
    *challenge = SDigestChallenge{};
    const std::vector<std::string_view> headers = ChallengeHeaders(text);
    if (headers.empty()) {
        return;
    }
    std::string_view header = headers.front();
    for (std::string_view candidate : headers) {
        if (IsDigestHeader(candidate)) {
            header = candidate;
            break;
        }
    }
    std::string_view scheme;
    std::string_view params;
    if (!SplitScheme(header, &scheme, &params)) {
        return;
    }
    challenge->scheme = std::string(scheme);
    FindParameter(params, "realm", &challenge->realm);
    FindParameter(params, "qop", &challenge->qop);
    FindParameter(params, "nonce", &challenge->nonce);
    challenge->hasOpaque = FindParameter(params, "opaque", &challenge->opaque);
    std::string stale;
    if (FindParameter(params, "stale", &stale)) {
        challenge->stale = (stale == "true");
    }
}

// HA1 is the MD5 of username:realm:password and HA2 that of method:uri, with the MD5 of entityBody
// added for qop auth_int. With qop auth or auth_int the response is the MD5 of HA1, nonce, nc as 8
// hex digits (1 gives 00000001), cnonce, auth and HA2; otherwise of HA1, nonce and HA2. method and
// uri are used as the object holds them.
std::string CHttpDigest::ComputeResponse(std::string_view password) const {
    const std::string ha1 = CMd5::Hex(Join({username, realm, password}));
    std::string a2 = Join({method, uri});
    if (qop == "auth_int") {
        a2 += ":" + CMd5::Hex(entityBody);
    }
    const std::string ha2 = CMd5::Hex(a2);
    if (qop == "auth" || qop == "auth_int") {
        return CMd5::Hex(Join({ha1, nonce, Hex8(nonceCount), cnonce, "auth", ha2}));
    }
    return CMd5::Hex(Join({ha1, nonce, ha2}));
}

std::string CHttpDigest::BuildAuthorization(std::string_view response401, std::string_view user,
                                            std::string_view password) {
    SDigestChallenge challenge;
    ParseChallenge(response401, &challenge);
    scheme = "Digest";
    username = std::string(user);
    realm = challenge.realm;
    nonce = challenge.nonce;
    opaque = challenge.opaque;
    hasOpaque = challenge.hasOpaque;
    // The camera's own qop offer is not consulted: cameras all take "auth".
    qop = "auth";
    // Counting restarts at 1 for each new challenge; NextAuthorization raises it for each further
    // request.
    nonceCount = 1;
    cnonce = kClientNonce;
    entityBody.clear();
    response.clear();
    // A CR, LF or NUL in a value copied from the reply would end or split the header line, so such
    // a challenge gives an empty string and no response.
    if (HoldsLineBreakOrNul(realm) || HoldsLineBreakOrNul(nonce) || HoldsLineBreakOrNul(opaque)) {
        return std::string();
    }
    response = ComputeResponse(password);
    return Line();
}

std::string CHttpDigest::NextAuthorization(std::string_view password) {
    ++nonceCount;
    response = ComputeResponse(password);
    return Line();
}

// qop is written without quotes and nc as 8 hex digits; opaque is added only when the challenge
// had one. A line of kLineField bytes or more gives an empty string.
std::string CHttpDigest::Line() const {
    std::string line = "Authorization: " + scheme + " username=\"" + username + "\", realm=\"" +
                       realm + "\", nonce=\"" + nonce + "\", uri=\"" + uri + "\", qop=" + qop +
                       ", nc=" + Hex8(nonceCount) + ", cnonce=\"" + cnonce + "\", response=\"" +
                       response + "\"";
    if (hasOpaque) {
        line += ", opaque=\"" + opaque + "\"";
    }
    line += "\r\n";
    if (line.size() >= kLineField) {
        return std::string();
    }
    return line;
}
