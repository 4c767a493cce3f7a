/*
 * Runs a private apache2 for a test and stops it again. Start first checks through Missing that
 * the binary and every module file are there, and writes the htdigest file. It then calls
 * StartOnce up to three times. StartOnce picks a free loopback port, writes httpd.conf from
 * Configuration, spawns apache2 in the foreground and polls until the port accepts a connection or
 * the child exits. Stop sends SIGTERM and falls back to SIGKILL; the destructor calls it. m_port
 * and m_pid carry state between these steps, and every file lives in m_dir.
 */
#include "common/apache_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

namespace testkit {

namespace {

// Each row holds a LoadModule name and its file under kModules. Missing checks that each file can
// be read, and Configuration emits one LoadModule line per row, so both always cover the same
// modules.
const char* const kModuleFiles[][2] = {
    {"mpm_event_module", "mod_mpm_event.so"},   {"authn_core_module", "mod_authn_core.so"},
    {"authn_file_module", "mod_authn_file.so"}, {"authz_core_module", "mod_authz_core.so"},
    {"authz_user_module", "mod_authz_user.so"}, {"auth_digest_module", "mod_auth_digest.so"},
    {"proxy_module", "mod_proxy.so"},           {"proxy_http_module", "mod_proxy_http.so"},
};

using Clock = std::chrono::steady_clock;

// A port nobody listens on right now; the server binds it a moment later.
uint16_t FreePort() {
    // Returns 0 on any socket, bind or getsockname failure, and StartOnce reports 0 as "no free
    // port".
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) {
        return 0;
    }
    // sin_port stays 0 from the zero initialisation, so bind lets the kernel pick any free
    // loopback port, and getsockname reads back which one it chose.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    uint16_t port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        port = ntohs(addr.sin_port);
    }
    // Closing the socket frees the port so apache2 can bind it. Another program could take it in
    // that gap, which is why Start tries again.
    close(s);
    return port;
}

// True only when a listener answers on the loopback port. The probe connection is closed at once,
// so it only shows that the server is listening.
bool Accepts(uint16_t port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) {
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    close(s);
    return ok;
}

}  // namespace

CApacheServer::CApacheServer(SApacheConfig config) : m_config(std::move(config)) {
    // The server's children drop root for www-data, which must still read the htdigest file.
    chmod(m_dir.Path().c_str(), 0755);
}

// Stop returns at once when no child is recorded, so destroying a server that never started or was
// already stopped does nothing.
CApacheServer::~CApacheServer() {
    Stop();
}

// Static, so it can be called without a server. Each missing path is followed by a blank, and an
// empty result means everything is present.
std::string CApacheServer::Missing() {
    std::string missing;
    if (access(kBinary, X_OK) != 0) {
        missing += std::string(kBinary) + " ";
    }
    for (const auto& module : kModuleFiles) {
        const std::string path = std::string(kModules) + "/" + module[1];
        if (access(path.c_str(), R_OK) != 0) {
            missing += path + " ";
        }
    }
    return missing;
}

// Uses m_port, so it is only meaningful after StartOnce has chosen a port. The "%>s %r" LogFormat
// is what gives AccessLog its status-then-request-line form.
std::string CApacheServer::Configuration() const {
    const std::string dir = m_dir.Path();
    std::string conf = "ServerRoot \"" + dir +
                       "\"\nServerName 127.0.0.1\nListen 127.0.0.1:" + std::to_string(m_port) +
                       "\nPidFile \"" + dir + "/httpd.pid\"\nDefaultRuntimeDir \"" + dir +
                       "\"\nMutex file:" + dir + " default\nErrorLog \"" + dir +
                       "/error.log\"\nLogLevel info\n"
                       "LogFormat \"%>s %r\" brief\nCustomLog \"" +
                       dir + "/access.log\" brief\n";
    for (const auto& module : kModuleFiles) {
        conf += std::string("LoadModule ") + module[0] + " " + kModules + "/" + module[1] + "\n";
    }
    // Only root may change users; the children then need a user that exists.
    if (geteuid() == 0 && getpwnam("www-data") != nullptr) {
        conf += "User www-data\nGroup www-data\n";
    }
    // Few threads: the machine running the tests is small and shared.
    conf +=
        "StartServers 1\nServerLimit 2\nThreadsPerChild 8\nMaxRequestWorkers 16\n"
        "MinSpareThreads 2\nMaxSpareThreads 16\n"
        "KeepAlive Off\nTimeout 30\n";
    // AuthUserFile points at the htdigest file that Start writes before any attempt. nonceLifetime
    // is given to AuthDigestNonceLifetime in seconds.
    if (!m_config.digestLocation.empty()) {
        conf += "<Location \"" + m_config.digestLocation +
                "\">\n"
                "  AuthType Digest\n  AuthName \"" +
                m_config.realm + "\"\n  AuthDigestProvider file\n  AuthUserFile \"" + dir +
                "/htdigest\"\n  AuthDigestNonceLifetime " + std::to_string(m_config.nonceLifetime) +
                "\n  Require valid-user\n</Location>\n";
    }
    // ProxyRequests On makes apache2 pass on requests with an absolute URI, and the Proxy block
    // lets such requests go to any target.
    if (m_config.forwardProxy) {
        conf += "ProxyRequests On\n<Proxy \"*\">\n  Require all granted\n</Proxy>\n";
    }
    // A backendPort of 0 means no reverse proxy. Any other value forwards every path to that port
    // on 127.0.0.1.
    if (m_config.backendPort != 0) {
        conf +=
            "ProxyPass \"/\" \"http://127.0.0.1:" + std::to_string(m_config.backendPort) + "/\"\n";
    }
    return conf;
}

bool CApacheServer::Start(std::string* error) {
    const std::string missing = Missing();
    if (!missing.empty()) {
        *error = "Apache httpd is not installed (scripts/install-deps installs it): " + missing;
        return false;
    }
    // Each entry line is user:realm:ha1. It is written once, before the attempts, because it does
    // not depend on the port.
    WriteFile(m_dir.File("htdigest"),
              m_config.user + ":" + m_config.realm + ":" + m_config.ha1 + "\n");
    chmod(m_dir.File("htdigest").c_str(), 0644);
    // Another program may take the chosen port between the probe and the bind: try again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (StartOnce(error)) {
            return true;
        }
    }
    return false;
}

bool CApacheServer::StartOnce(std::string* error) {
    // Each attempt takes a new port and writes httpd.conf again with it.
    m_port = FreePort();
    if (m_port == 0) {
        *error = "no free port";
        return false;
    }
    const std::string confPath = m_dir.File("httpd.conf");
    WriteFile(confPath, Configuration());

    const std::string out = m_dir.File("console.log");
    // stdin comes from /dev/null, stdout is appended to console.log and stderr is duplicated onto
    // stdout. O_APPEND keeps the output of earlier attempts in the same file.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // -DFOREGROUND keeps apache2 as the direct child, so waitpid and kill reach it. argv points
    // into the buffers of args, so args must live until posix_spawn returns.
    std::vector<std::string> args = {"apache2", "-f", confPath, "-DFOREGROUND"};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    // The child gets only this small environment, with a fixed PATH and the C locale, and nothing
    // from the test's own environment.
    char* envp[] = {const_cast<char*>("PATH=/usr/sbin:/usr/bin:/sbin:/bin"),
                    const_cast<char*>("LANG=C"), nullptr};
    pid_t pid = -1;
    // posix_spawn reports failure through its return value, not errno, so rc is the error number
    // put into the message.
    const int rc = posix_spawn(&pid, kBinary, &actions, nullptr, argv.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        *error = "posix_spawn of " + std::string(kBinary) + " failed: " + std::to_string(rc);
        return false;
    }
    m_pid = pid;

    // Polls every 50 ms for up to ten seconds. The exit check comes first, so a configuration
    // apache2 rejects is reported with its logs at once instead of after the timeout.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        int status = 0;
        // With WNOHANG, waitpid returns m_pid only once the child has exited, and that call also
        // reaps it. Clearing m_pid keeps Stop from signalling a pid that is gone.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            *error = "apache2 exited at start: " + ReadFile(out) + ErrorLog();
            return false;
        }
        if (Accepts(m_port)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    *error = "apache2 did not listen within 10 s: " + ReadFile(out) + ErrorLog();
    // On timeout the child may still be running; Stop ends it before Start tries again on a new
    // port.
    Stop();
    return false;
}

void CApacheServer::Stop() {
    if (m_pid <= 0) {
        return;
    }
    kill(m_pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    int status = 0;
    // waitpid returns 0 while the child is still running. The child's pid, or -1 on error, ends
    // the loop.
    while (waitpid(m_pid, &status, WNOHANG) == 0) {
        if (Clock::now() >= deadline) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Reset so that a second Stop, such as the one in the destructor, returns at once.
    m_pid = -1;
}

// Read from m_dir each time, so the result includes everything logged so far.
std::string CApacheServer::ErrorLog() const {
    return ReadFile(m_dir.File("error.log"));
}

std::string CApacheServer::AccessLog() const {
    return ReadFile(m_dir.File("access.log"));
}

}  // namespace testkit
