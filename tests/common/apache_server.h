#ifndef QUORVEX_TESTS_COMMON_APACHE_SERVER_H
#define QUORVEX_TESTS_COMMON_APACHE_SERVER_H

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "common/temp_dir.h"

namespace testkit {

// What the private Apache httpd serves.
struct SApacheConfig {
    // Everything is passed on to http://127.0.0.1:<backendPort>/ (reverse proxy).
    uint16_t backendPort = 0;
    // Requests with an absolute URI ("GET http://host:port/path") are passed on to that host
    // (forward proxy), as a camera reached through a proxy is asked.
    bool forwardProxy = false;
    // Paths under this prefix demand Digest authentication; empty for none.
    std::string digestLocation = "/metadata.cgi";
    std::string realm = "camsim";
    std::string user = "admin";
    // MD5 hex of "user:realm:password", the htdigest entry's third field.
    std::string ha1;
    // Seconds a Digest nonce stays fresh; after that the server answers stale=true.
    int nonceLifetime = 300;
};

// Debian's apache2 started from a configuration of its own in a temporary folder: its own
// port on 127.0.0.1, pid, lock and log files, and the htdigest file written there. Runs in
// the foreground as a child of the test and is stopped with it.
class CApacheServer {
public:
    static constexpr const char* kBinary = "/usr/sbin/apache2";
    static constexpr const char* kModules = "/usr/lib/apache2/modules";

    explicit CApacheServer(SApacheConfig config);
    ~CApacheServer();
    CApacheServer(const CApacheServer&) = delete;
    CApacheServer& operator=(const CApacheServer&) = delete;

    // Empty when the binary and the modules the configuration loads are present, else what
    // is missing.
    static std::string Missing();

    // Starts the server and waits until it accepts connections; false (and *error says why,
    // with the server's own log) when it does not come up within ten seconds.
    bool Start(std::string* error);
    // Stops the server and waits for it; harmless when not running.
    void Stop();

    uint16_t Port() const { return m_port; }
    std::string ErrorLog() const;
    // One line per request: status, then the request line.
    std::string AccessLog() const;

private:
    bool StartOnce(std::string* error);
    std::string Configuration() const;

    SApacheConfig m_config;
    CTempDir m_dir;
    uint16_t m_port = 0;
    pid_t m_pid = -1;
};

}  // namespace testkit

#endif  // QUORVEX_TESTS_COMMON_APACHE_SERVER_H
