#pragma once
// A real nginx for tests and benchmarks. It runs in the foreground as one process, on a free
// loopback port, from a temporary prefix folder holding its generated configuration, logs,
// pid file and temporary folders, and serves the files of a given root folder. The destructor
// stops it and removes the prefix.
//
// The access log has one line per request: "<connection> <request on it> <status> <bytes> <uri>",
// where <connection> is nginx's serial number of the connection, so a test can tell whether
// two requests came over one connection.
//
// Works as root and as a normal user. Make it on a thread that lives as long as the server:
// nginx is told to end when the thread that started it goes away, so a crashed test never
// leaves it behind.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace TestSupport {

class NginxServer {
public:
    struct AccessEntry {
        uint64_t connection = 0;  // nginx's serial number of the connection
        uint64_t request = 0;     // 1 for the first request on that connection
        int status = 0;
        // clang-format off
        uint64_t bytes = 0;       // body bytes sent
        std::string uri;
        // clang-format on
    };

    static constexpr const char* Executable = "/usr/sbin/nginx";

    explicit NginxServer(std::filesystem::path root) : _root(std::filesystem::absolute(std::move(root))) {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarvex-nginx-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("NginxServer: cannot make a prefix folder");
        _prefix = pattern;
        try {
            for (const char* folder : {"logs", "temp/body", "temp/proxy", "temp/fastcgi", "temp/uwsgi", "temp/scgi"})
                std::filesystem::create_directories(_prefix / folder);
            Start();
        } catch (...) {
            std::error_code ignored;
            std::filesystem::remove_all(_prefix, ignored);
            throw;
        }
    }

    ~NginxServer() {
        Stop();
        std::error_code ignored;
        std::filesystem::remove_all(_prefix, ignored);
    }

    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    int Port() const { return _port; }
    const std::filesystem::path& Root() const { return _root; }
    const std::filesystem::path& Prefix() const { return _prefix; }

    // "http://127.0.0.1:<port>/" followed by path (given without a leading "/").
    std::string Url(std::string_view path = {}) const {
        return "http://127.0.0.1:" + std::to_string(_port) + "/" + std::string(path);
    }

    std::string ErrorLog() const { return ReadAll(_prefix / "logs/error.log"); }

    // The requests logged so far, oldest first. nginx writes a line once it has sent the
    // response, which may be a moment after the client has read it: see WaitForAccessLog.
    std::vector<AccessEntry> AccessLog() const {
        std::vector<AccessEntry> entries;
        std::istringstream lines(ReadAll(_prefix / "logs/access.log"));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            AccessEntry entry;
            if (fields >> entry.connection >> entry.request >> entry.status >> entry.bytes >> entry.uri)
                entries.push_back(std::move(entry));
        }
        return entries;
    }

    // Waits until at least count requests are logged, and returns them. Throws if that takes
    // more than a generous while (a request that never reached the server).
    std::vector<AccessEntry> WaitForAccessLog(size_t count) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            auto entries = AccessLog();
            if (entries.size() >= count) return entries;
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("NginxServer: " + std::to_string(count) + " requests expected, " +
                                         std::to_string(entries.size()) + " logged");
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

private:
    static std::string ReadAll(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // A port nobody listens on right now. Another process may take it before nginx binds
    // it; Start then tries again with another.
    static int FreePort() {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) throw std::runtime_error("NginxServer: socket failed");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(fd);
            throw std::runtime_error("NginxServer: cannot find a free port");
        }
        ::close(fd);
        return ntohs(address.sin_port);
    }

    static bool Accepts(int port) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return ok;
    }

    void WriteConfig() const {
        const std::string prefix = _prefix.string();
        std::ofstream config(_prefix / "nginx.conf", std::ios::trunc);
        if (::geteuid() == 0) config << "user root;\n";
        // clang-format off
        config << "daemon off;\n"
                  "master_process off;\n"
                  "worker_processes 1;\n"
                  "pid " << prefix << "/nginx.pid;\n"
                  "error_log " << prefix << "/logs/error.log warn;\n"
                  "events { worker_connections 1024; }\n"
                  "http {\n"
                  "  log_format tarvex '$connection $connection_requests $status $body_bytes_sent $request_uri';\n"
                  "  access_log " << prefix << "/logs/access.log tarvex;\n"
                  "  client_body_temp_path " << prefix << "/temp/body;\n"
                  "  proxy_temp_path " << prefix << "/temp/proxy;\n"
                  "  fastcgi_temp_path " << prefix << "/temp/fastcgi;\n"
                  "  uwsgi_temp_path " << prefix << "/temp/uwsgi;\n"
                  "  scgi_temp_path " << prefix << "/temp/scgi;\n"
                  "  default_type application/octet-stream;\n"
                  "  sendfile on;\n"
                  "  tcp_nopush on;\n"
                  "  keepalive_timeout 120s;\n"
                  "  keepalive_requests 100000;\n"
                  "  server {\n"
                  "    listen 127.0.0.1:" << _port << ";\n"
                  "    server_name localhost;\n"
                  "    root " << _root.string() << ";\n"
                  "    location / { }\n"
                  "  }\n"
                  "}\n";
        // clang-format on
        if (!config.flush()) throw std::runtime_error("NginxServer: cannot write the configuration");
    }

    void Start() {
        std::string lastLog;
        for (int attempt = 0; attempt < 20; ++attempt) {
            _port = FreePort();
            WriteConfig();
            std::filesystem::remove(_prefix / "nginx.pid");
            Spawn();
            if (WaitUntilReady()) return;
            lastLog = ErrorLog();
            if (lastLog.find("Address already in use") == std::string::npos) break;
        }
        throw std::runtime_error("NginxServer: nginx did not start:\n" + lastLog);
    }

    void Spawn() {
        const std::string prefix = _prefix.string() + "/";
        const std::string config = (_prefix / "nginx.conf").string();
        const std::string errorLog = (_prefix / "logs/error.log").string();
        std::vector<std::string> args = {"nginx", "-p", prefix, "-c", config, "-e", errorLog};
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        const std::string output = (_prefix / "logs/output.log").string();
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid < 0) {
            if (out >= 0) ::close(out);
            throw std::runtime_error("NginxServer: fork failed");
        }
        if (pid == 0) {
            // Only async-signal-safe calls between fork and exec.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) ::_exit(127);
            if (out >= 0) {
                ::dup2(out, STDOUT_FILENO);
                ::dup2(out, STDERR_FILENO);
            }
            ::execv(Executable, argv.data());
            ::_exit(127);
        }
        if (out >= 0) ::close(out);
        _pid = pid;
    }

    // True once nginx has bound its port (it writes the pid file after that) and accepts;
    // false when it exits first.
    bool WaitUntilReady() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        const auto pidFile = _prefix / "nginx.pid";
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(_pid, &status, WNOHANG) == _pid) {
                _pid = -1;
                return false;
            }
            std::error_code error;
            if (std::filesystem::exists(pidFile, error) && Accepts(_port)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        Stop();
        return false;
    }

    void Stop() {
        if (_pid <= 0) return;
        ::kill(_pid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int status = 0;
        while (::waitpid(_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(_pid, SIGKILL);
                ::waitpid(_pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        _pid = -1;
    }

    std::filesystem::path _root;
    std::filesystem::path _prefix;
    int _port = 0;
    pid_t _pid = -1;
};

}  // namespace TestSupport
