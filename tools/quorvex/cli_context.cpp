/*
 * Holds what the subcommands share, plus small helpers for paths and messages. The facade and the
 * catalogue connection are created on first use and kept for the command's life. Catalogue hands a
 * newly connected catalogue to the facade, which is why the destructor drops the facade before
 * disconnecting. Library messages are read back as the log's last line and compared with the line
 * from before a call, so an older message is not shown as that call's.
 */
#include "cli_context.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace qcli {

namespace fs = std::filesystem;

CCliContext::~CCliContext() {
    // The facade holds the catalogue's pointer from Catalogue, so it is released before that
    // catalogue disconnects.
    m_quorvex.reset();
    if (m_catalogue != nullptr) {
        m_catalogue->Disconnect();
    }
}

bool CCliContext::OpenLog(std::string* error) {
    if (m_logOpen) {
        return true;
    }
    std::error_code ec;
    fs::create_directories(logDir, ec);
    const int rc =
        CQuorvex::MetaLoggerInitialize(logDir.c_str(), 1024, 3, static_cast<unsigned>(logLevel));
    if (rc != QVX_OK) {
        *error = "cannot open the log in " + logDir + ": " + CodeText(rc);
        return false;
    }
    m_logOpen = true;
    return true;
}

CQuorvex& CCliContext::Quorvex() {
    if (m_quorvex == nullptr) {
        m_quorvex = std::make_unique<CQuorvex>();
    }
    return *m_quorvex;
}

std::string CCliContext::LastLogLine() {
    char text[1024] = {};
    Quorvex().GetLastErrMessage(text, sizeof(text));
    std::string line = text;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    return line;
}

std::string CCliContext::Refusal(const std::string& before, int code) {
    const std::string said = LastLogLine();
    // For example, a new log line "bad rule" with code -1040 gives "bad rule (-1040 Invalid node
    // value.)". An unchanged or empty line leaves only the code in parentheses.
    return (said != before && !said.empty() ? said + " " : std::string()) + "(" + CodeText(code) +
           ")";
}

CSaveMeta* CCliContext::Catalogue(const std::string& db, std::string* error) {
    if (m_catalogue != nullptr) {
        return m_catalogue.get();
    }
    std::string conninfo = db;
    // Only an existing directory is read as a served folder; any other value goes to Connect as it
    // is.
    if (!db.empty() && fs::is_directory(db)) {
        conninfo = ConnInfoOfFolder(db);
        if (conninfo.empty()) {
            *error =
                "database folder " + db + " has no running server (quorvex db start " + db + ")";
            return nullptr;
        }
    }
    // The facade is created before connecting so that the log line from before the connection can
    // be compared afterwards.
    Quorvex();  // the log's reader
    const std::string before = LastLogLine();
    auto catalogue = std::make_unique<CSaveMeta>();
    const int rc = catalogue->Connect(conninfo.c_str(), nullptr, nullptr);
    if (rc != DWB_OK) {
        const std::string said = LastLogLine();
        *error = "cannot connect to the database: " +
                 (said != before && !said.empty() ? said : CatalogueCodeText(rc));
        return nullptr;
    }
    m_catalogue = std::move(catalogue);
    if (m_quorvex != nullptr) {
        m_quorvex->SetSaveMetaPtr(m_catalogue.get());
    }
    return m_catalogue.get();
}

std::string CCliContext::ExecutableDir() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    // The program's path is read from the /proc/self/exe link; when that fails, the working folder
    // "." is used.
    return ec ? std::string(".") : self.parent_path().string();
}

std::string CCliContext::FindBeside(const std::initializer_list<std::string>& candidates) {
    const fs::path dir = ExecutableDir();
    std::error_code ec;
    for (const std::string& c : candidates) {
        // A relative candidate such as "../share/x" is taken from the program's folder. The path
        // found is made canonical so that ".." parts are resolved.
        const fs::path p = fs::path(c).is_absolute() ? fs::path(c) : dir / c;
        if (fs::exists(p, ec)) {
            return fs::weakly_canonical(p, ec).string();
        }
    }
    return "";
}

std::string CCliContext::ConnInfoOfFolder(const std::string& folder) {
    std::ifstream env(fs::path(folder) / "env");
    std::string host;
    std::string port;
    std::string user;
    std::string line;
    // Each line is checked for the three "export KEY=" forms; a later line for the same key
    // replaces an earlier one.
    while (std::getline(env, line)) {
        auto value = [&](const char* key, std::string* out) {
            const std::string prefix = std::string("export ") + key + "=";
            if (line.rfind(prefix, 0) == 0) {
                *out = line.substr(prefix.size());
            }
        };
        value("PGHOST", &host);
        value("PGPORT", &port);
        value("PGUSER", &user);
    }
    if (host.empty() || port.empty()) {
        return "";
    }
    // For PGHOST=/srv/db and PGPORT=6000 with no PGUSER, this gives "host=/srv/db port=6000
    // user=postgres dbname=postgres connect_timeout=5".
    return "host=" + host + " port=" + port + " user=" + (user.empty() ? "postgres" : user) +
           " dbname=postgres connect_timeout=5";
}

std::string ShownPath(const std::string& path) {
    std::error_code ec;
    const fs::path absolute = fs::weakly_canonical(fs::absolute(path, ec), ec);
    const fs::path relative = absolute.lexically_relative(fs::current_path(ec));
    // A path outside the working folder, or any filesystem error, leaves the path shown exactly as
    // given.
    if (ec || relative.empty() || *relative.begin() == "..") {
        return path;
    }
    return relative.string();
}

int Fail(const std::string& message) {
    // Standard output is flushed first so that the error appears after everything already printed.
    std::fflush(stdout);
    std::fprintf(stderr, "quorvex: %s\n", message.c_str());
    return kExitFailure;
}

std::string CodeText(int code) {
    return std::to_string(code) + " " + CQuorvex::GetErrorDesc(code);
}

std::string CatalogueCodeText(int code) {
    static const char* const kNames[] = {
        "DWB_ERR_DB_NOT_CONNECT",       "DWB_ERR_NOT_FOUND",
        "DWB_ERR_ALREADY_EXIST",        "DWB_ERR_SQL_EXEC",
        "DWB_ERR_NOMORE_ADD_ITEM",      "DWB_ERR_INVALID_FILTER_NO",
        "DWB_ERR_INVALID_PACKAGE_TYPE", "DWB_ERR_INVALID_PARAM"};
    if (code == DWB_OK) {
        return "DWB_OK";
    }
    if (code <= -1 && code >= -8) {
        // Codes -1 to -8 index the table by -code - 1, so -2 picks index 1, the second name.
        return std::string(kNames[-code - 1]) + " (" + std::to_string(code) + ")";
    }
    return "Unknown ErrorCode (" + std::to_string(code) + ")";
}

}  // namespace qcli
