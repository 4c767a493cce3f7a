// The stream's Digest checks as a strict server makes them, driven over loopback by a client
// written in the test.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "camera_simulator.h"
#include "digest_verifier.h"
#include "sim_md5.h"
#include "test_client.h"

namespace {

using camsim::CCameraSimulator;
using camsim::SSimulatorConfig;
using camsim_test::DigestAuthorization;
using camsim_test::Get;
using camsim_test::Param;
using camsim_test::SAnswer;
using camsim_test::SDigestAnswer;

// Every test here starts from Digest on, one frame per accepted stream and fast mode, so a 200
// answer sends its single part and ends instead of holding the connection.
SSimulatorConfig DigestConfig() {
    SSimulatorConfig cfg;
    cfg.digest = true;
    cfg.maxFrames = 1;
    cfg.fast = true;
    return cfg;
}

// A challenge from the simulator: the Digest header of a request without credentials.
std::string Challenge(uint16_t port, const std::string& path = "/metadata.cgi") {
    // An empty credential asks for the challenge. The first WWW-Authenticate value that starts
    // with "Digest " is returned whole, since rfind at position 0 matches only a prefix.
    SAnswer a = Get(port, path, "");
    EXPECT_EQ(401, a.status);
    for (const std::string& c : a.challenges) {
        if (c.rfind("Digest ", 0) == 0) {
            return c;
        }
    }
    // When none is found the failure is recorded and an empty string is returned, so later Param
    // calls find nothing.
    ADD_FAILURE() << "no Digest challenge in " << a.head;
    return std::string();
}

int Status(uint16_t port, const std::string& challenge, const SDigestAnswer& answer,
           const std::string& path = "/metadata.cgi") {
    // Builds the Authorization value from the challenge and the answer's settings, sends it and
    // keeps only the status code.
    return Get(port, path, DigestAuthorization(challenge, answer)).status;
}

}  // namespace

TEST(DigestStrictness, ExpiredNonceIsStaleOnlyForARightAnswer) {
    SSimulatorConfig cfg = DigestConfig();
    // The nonce expires 300 ms after issue; the 400 ms sleep below puts the second answer past
    // that with 100 ms to spare.
    cfg.digestNonceLifetimeMs = 300;
    CCameraSimulator sim(cfg);
    const uint16_t port = sim.Start();
    ASSERT_NE(0, port);
    const std::string challenge = Challenge(port);
    EXPECT_EQ(std::string::npos, challenge.find("stale"));
    SDigestAnswer answer;
    EXPECT_EQ(200, Status(port, challenge, answer));

    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // Raising nc keeps the late answer from looking like a reused count, so expiry is the only
    // thing wrong with it.
    answer.nc = "00000002";
    SAnswer late = Get(port, "/metadata.cgi", DigestAuthorization(challenge, answer));
    EXPECT_EQ(401, late.status);
    ASSERT_EQ(1u, late.challenges.size());
    // A correct response on an expired nonce gets exactly one challenge, with stale=true and a new
    // nonce, so the client can retry with the same password.
    EXPECT_EQ("true", Param(late.challenges[0], "stale"));
    EXPECT_EQ("stale nonce", sim.LastAuthRefusal());
    const std::string fresh = late.challenges[0];
    EXPECT_NE(Param(challenge, "nonce"), Param(fresh, "nonce"));

    // A wrong password on the expired nonce learns nothing about staleness.
    SDigestAnswer wrong = answer;
    // The response is checked before expiry is reported: with a wrong password the refusal names
    // the response and the challenge carries no stale flag.
    wrong.password = "guess";
    SAnswer refused = Get(port, "/metadata.cgi", DigestAuthorization(challenge, wrong));
    EXPECT_EQ(401, refused.status);
    ASSERT_EQ(1u, refused.challenges.size());
    EXPECT_EQ("", Param(refused.challenges[0], "stale"));
    EXPECT_EQ("wrong response", sim.LastAuthRefusal());

    // The fresh nonce of the stale answer is good at once.
    answer.nc = "00000001";
    // nc starts again at 00000001 because the count belongs to the new nonce.
    EXPECT_EQ(200, Status(port, fresh, answer));
    // The first answer and the one on the fresh nonce are the two accepted; the stale and wrong
    // ones are not.
    EXPECT_EQ(2, sim.DigestAccepted());
}

TEST(DigestStrictness, ReplayedOrDecreasingNonceCountIsRefusedWhenChecked) {
    SSimulatorConfig cfg = DigestConfig();
    // With the check on, each nonce remembers the highest nc accepted, and a later answer must
    // exceed it.
    cfg.digestCheckNonceCount = true;
    CCameraSimulator sim(cfg);
    const uint16_t port = sim.Start();
    const std::string challenge = Challenge(port);
    SDigestAnswer answer;
    EXPECT_EQ(200, Status(port, challenge, answer));
    // Sending nc 00000001 again on the same nonce is refused as a replay.
    SAnswer replay = Get(port, "/metadata.cgi", DigestAuthorization(challenge, answer));
    EXPECT_EQ(401, replay.status);
    ASSERT_EQ(1u, replay.challenges.size());
    EXPECT_EQ("", Param(replay.challenges[0], "stale"));  // a replay is no stale nonce
    EXPECT_EQ("nonce count not above the last one", sim.LastAuthRefusal());
    // nc is hexadecimal, so 0000000a is 10: above 1 and accepted. 00000009 is then 9, below 10,
    // and refused.
    answer.nc = "0000000a";
    EXPECT_EQ(200, Status(port, challenge, answer));
    answer.nc = "00000009";
    EXPECT_EQ(401, Status(port, challenge, answer));
    answer.nc = "1";  // not 8 hexadecimal digits
    EXPECT_EQ(401, Status(port, challenge, answer));
    // Only the answers with nc 1 and nc 10 were accepted.
    EXPECT_EQ(2, sim.DigestAccepted());

    // Without the check, as many servers run, the same answer is taken again.
    CCameraSimulator lax(DigestConfig());
    const uint16_t laxPort = lax.Start();
    const std::string laxChallenge = Challenge(laxPort);
    SDigestAnswer same;
    EXPECT_EQ(200, Status(laxPort, laxChallenge, same));
    EXPECT_EQ(200, Status(laxPort, laxChallenge, same));
}

TEST(DigestStrictness, AnswerUriMustBeTheRequestUri) {
    CCameraSimulator sim(DigestConfig());
    const uint16_t port = sim.Start();
    const std::string path = "/metadata.cgi?format=binary";
    // The challenge comes from the path with its query, and an accepted answer must name that same
    // path in uri.
    const std::string challenge = Challenge(port, path);
    SDigestAnswer answer;
    answer.uri = "/metadata.cgi";  // right hash, but for another URI
    EXPECT_EQ(401, Status(port, challenge, answer, path));
    EXPECT_EQ("uri differs from the request's", sim.LastAuthRefusal());
    // With uri set to the full request target, query included, the same nonce is accepted.
    answer.uri = path;
    EXPECT_EQ(200, Status(port, challenge, answer, path));

    SSimulatorConfig cfg = DigestConfig();
    // Turning the check off makes the same mismatched uri pass.
    cfg.digestCheckUri = false;
    CCameraSimulator lax(cfg);
    const uint16_t laxPort = lax.Start();
    SDigestAnswer other;
    other.uri = "/metadata.cgi";
    EXPECT_EQ(200, Status(laxPort, Challenge(laxPort, path), other, path));
}

TEST(DigestStrictness, OpaqueIssuedMustComeBackUnchanged) {
    SSimulatorConfig cfg = DigestConfig();
    // An opaque in the config is sent in the challenge and must come back byte for byte.
    cfg.digestOpaque = "5ccc069c403ebaf9f0171e9517f40e41";
    CCameraSimulator sim(cfg);
    const uint16_t port = sim.Start();
    const std::string challenge = Challenge(port);
    EXPECT_EQ(cfg.digestOpaque, Param(challenge, "opaque"));
    SDigestAnswer answer;
    answer.sendOpaque = false;
    // Leaving opaque out of the answer is refused.
    EXPECT_EQ(401, Status(port, challenge, answer));
    EXPECT_EQ("opaque missing or changed", sim.LastAuthRefusal());
    answer.forceOpaque = true;
    // The override differs from the issued value only in its last character, and it is refused
    // too.
    answer.opaqueOverride = "5ccc069c403ebaf9f0171e9517f40e42";
    EXPECT_EQ(401, Status(port, challenge, answer));
    answer.forceOpaque = false;
    answer.sendOpaque = true;
    EXPECT_EQ(200, Status(port, challenge, answer));
}

TEST(DigestStrictness, AbsentOpaqueAndAnEmptyOneAnswered) {
    CCameraSimulator lenient(DigestConfig());
    uint16_t port = lenient.Start();
    std::string challenge = Challenge(port);
    // With no opaque configured, the challenge has none.
    EXPECT_EQ(std::string::npos, challenge.find("opaque"));
    SDigestAnswer answer;
    EXPECT_EQ(200, Status(port, challenge, answer));  // no opaque sent back
    SDigestAnswer empty;
    empty.forceOpaque = true;  // opaque=""
    // By default an empty opaque is taken even though none was issued.
    EXPECT_EQ(200, Status(port, challenge, empty));

    SSimulatorConfig cfg = DigestConfig();
    // This setting refuses any opaque in the answer when none was issued, even an empty one; an
    // answer without one still passes.
    cfg.digestRefuseStrayOpaque = true;
    CCameraSimulator strict(cfg);
    port = strict.Start();
    challenge = Challenge(port);
    EXPECT_EQ(401, Status(port, challenge, empty));
    EXPECT_EQ("opaque answered although none was issued", strict.LastAuthRefusal());
    EXPECT_EQ(200, Status(port, challenge, answer));
}

TEST(DigestStrictness, SeveralChallengesInTheConfiguredOrder) {
    SSimulatorConfig cfg = DigestConfig();
    // The challenges go out in this order, one WWW-Authenticate value each, and the realm, which
    // holds a space, is quoted.
    cfg.streamChallenges = {"basic", "digest", "negotiate"};
    cfg.realm = "Gate 7";
    CCameraSimulator sim(cfg);
    const uint16_t port = sim.Start();
    SAnswer a = Get(port, "/metadata.cgi", "");
    EXPECT_EQ(401, a.status);
    ASSERT_EQ(3u, a.challenges.size()) << a.head;
    EXPECT_EQ("Basic realm=\"Gate 7\"", a.challenges[0]);
    EXPECT_EQ(0u, a.challenges[1].find("Digest realm=\"Gate 7\", nonce=\""));
    EXPECT_EQ("auth", Param(a.challenges[1], "qop"));
    EXPECT_EQ("Negotiate", a.challenges[2]);
    // Offering Basic means taking it; Digest works beside it.
    EXPECT_EQ(200, Get(port, "/metadata.cgi", "Basic " + camsim::Base64("admin:admin")).status);
    // The Basic password is still checked: admin:x is refused.
    EXPECT_EQ(401, Get(port, "/metadata.cgi", "Basic " + camsim::Base64("admin:x")).status);
    EXPECT_EQ(200, Status(port, a.challenges[1], SDigestAnswer()));
    // CGI requests stay Basic with a single challenge.
    SAnswer cgi = Get(port, "/command/inquiry.cgi?inq=system", "");
    EXPECT_EQ(401, cgi.status);
    EXPECT_EQ(1u, cgi.challenges.size());

    // By default a Digest stream takes no Basic answer and offers only Digest.
    CCameraSimulator plain(DigestConfig());
    const uint16_t plainPort = plain.Start();
    SAnswer basic = Get(plainPort, "/metadata.cgi", "Basic " + camsim::Base64("admin:admin"));
    EXPECT_EQ(401, basic.status);
    ASSERT_EQ(1u, basic.challenges.size());
    // The single challenge is Digest, and a correct Basic answer is refused.
    EXPECT_EQ(0u, basic.challenges[0].find("Digest "));
}

TEST(DigestStrictness, QopOfferedDecidesTheAnswersForm) {
    SSimulatorConfig cfg = DigestConfig();
    // Both qop values are offered as one comma-separated list and shown back unchanged.
    cfg.digestQop = "auth,auth-int";
    CCameraSimulator both(cfg);
    uint16_t port = both.Start();
    std::string challenge = Challenge(port);
    EXPECT_EQ("auth,auth-int", Param(challenge, "qop"));
    SDigestAnswer integrity;
    integrity.qop = "auth-int";
    EXPECT_EQ(200, Status(port, challenge, integrity));
    SDigestAnswer legacy;
    // An empty qop sends an answer without any qop.
    legacy.qop = "";
    EXPECT_EQ(401, Status(port, challenge, legacy));  // qop offered but not answered
    EXPECT_EQ("qop missing or not offered", both.LastAuthRefusal());

    // With no qop offered the challenge has none; the answer without qop passes, and the default
    // SDigestAnswer, which answers with a qop, is refused.
    cfg.digestQop = "";
    CCameraSimulator none(cfg);
    port = none.Start();
    challenge = Challenge(port);
    EXPECT_EQ(std::string::npos, challenge.find("qop"));
    EXPECT_EQ(200, Status(port, challenge, legacy));
    EXPECT_EQ(401, Status(port, challenge, SDigestAnswer()));
    EXPECT_EQ("qop answered although none was offered", none.LastAuthRefusal());

    // Offering only auth refuses auth-int, and an answer with qop but an empty cnonce is refused.
    cfg.digestQop = "auth";
    CCameraSimulator authOnly(cfg);
    port = authOnly.Start();
    challenge = Challenge(port);
    EXPECT_EQ(401, Status(port, challenge, integrity));  // auth-int was not offered
    SDigestAnswer noCnonce;
    noCnonce.cnonce = "";
    EXPECT_EQ(401, Status(port, challenge, noCnonce));
}

TEST(DigestStrictness, UnknownNoncesUserAndRealmAreRefused) {
    CCameraSimulator sim(DigestConfig());
    const uint16_t port = sim.Start();
    const std::string challenge = Challenge(port);
    std::string forged = challenge;
    const std::string nonce = Param(challenge, "nonce");
    // Only the nonce is swapped for 32 'b' characters; the rest of the challenge, and so the
    // answer built from it, stays right.
    forged.replace(forged.find(nonce), nonce.size(), std::string(32, 'b'));
    EXPECT_EQ(401, Status(port, forged, SDigestAnswer()));
    EXPECT_EQ("unknown nonce", sim.LastAuthRefusal());
    SDigestAnswer stranger;
    stranger.user = "guest";
    EXPECT_EQ(401, Status(port, challenge, stranger));
    EXPECT_EQ("wrong user name", sim.LastAuthRefusal());
    std::string otherRealm = challenge;
    // The first "camsim" in the challenge is the realm value; replacing its 6 characters makes the
    // answer name the realm "other".
    otherRealm.replace(otherRealm.find("camsim"), 6, "other");
    EXPECT_EQ(401, Status(port, otherRealm, SDigestAnswer()));
    EXPECT_EQ("wrong realm", sim.LastAuthRefusal());
    // None of the three altered answers was accepted.
    EXPECT_EQ(0, sim.DigestAccepted());
}

TEST(DigestVerifier, ParameterListSyntax) {
    std::map<std::string, std::string> p;
    // One list covers a mixed-case name read as lowercase, spaces around '=', a backslash-escaped
    // quote, a comma inside quotes and a tab after a comma.
    ASSERT_TRUE(camsim::ParseDigestParams(
        "Username = \"ad\\\"min\" ,realm=\"a, b\",\tnc=00000001,qop=auth", &p));
    EXPECT_EQ("ad\"min", p["username"]);
    EXPECT_EQ("a, b", p["realm"]);
    EXPECT_EQ("00000001", p["nc"]);
    EXPECT_EQ("auth", p["qop"]);
    // Each malformed list below makes the parse return false.
    EXPECT_FALSE(camsim::ParseDigestParams("nonce=\"abc", &p));              // unterminated
    EXPECT_FALSE(camsim::ParseDigestParams("nonce=a, nonce=b", &p));         // given twice
    EXPECT_FALSE(camsim::ParseDigestParams("nonce=a,", &p));                 // trailing comma
    EXPECT_FALSE(camsim::ParseDigestParams("nonce a", &p));                  // no "="
    EXPECT_FALSE(camsim::ParseDigestParams("nonce=\"a\" realm=\"b\"", &p));  // no comma
    EXPECT_FALSE(camsim::ParseDigestParams("", &p));
}

TEST(DigestVerifier, NonceTableStaysBounded) {
    camsim::CDigestVerifier verifier;
    // Issues the first nonce and then kMaxNonces + 10 more, so the table must have dropped at
    // least the first.
    const std::string first = verifier.Challenge(false);
    for (size_t i = 0; i < camsim::CDigestVerifier::kMaxNonces + 10; ++i) {
        verifier.Challenge(false);
    }
    // The count stays at kMaxNonces however many nonces are issued.
    EXPECT_EQ(camsim::CDigestVerifier::kMaxNonces, verifier.NonceCount());
    std::string reason;
    SDigestAnswer answer;
    // The earliest nonce was dropped and is refused as unknown, while the newest one verifies.
    EXPECT_EQ(camsim::EDigestVerdict::kRefused,
              verifier.Verify("GET", "/metadata.cgi", DigestAuthorization(first, answer), &reason));
    EXPECT_EQ("unknown nonce", reason);
    const std::string last = verifier.Challenge(false);
    EXPECT_EQ(camsim::EDigestVerdict::kAccepted,
              verifier.Verify("GET", "/metadata.cgi", DigestAuthorization(last, answer), &reason));
}
