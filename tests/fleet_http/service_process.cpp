#include "service_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace qzr::fleet::test {

int Spawn(const std::vector<std::string>& args, const std::string& outFile, const std::string& errFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) throw std::runtime_error("cannot start " + args[0]);
    return pid;
}

int StopProcess(int pid) {
    if (pid <= 0) return -1;
    kill(pid, SIGTERM);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string WaitForText(const std::string& file, const std::string& wanted, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        std::ifstream in(file);
        std::stringstream all;
        all << in.rdbuf();
        if (all.str().find(wanted) != std::string::npos) return all.str();
        if (std::chrono::steady_clock::now() > end)
            throw std::runtime_error("no '" + wanted + "' in " + file + ":\n" + all.str());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

SimulatorProcess::SimulatorProcess(const cli::test::TempDir& dir, const std::string& name, int terminals) {
    const std::string announce = dir.File(name + ".announce");
    pid_ = Spawn({QZR_SIMULATOR, "--tcp", "0", "--control", "0", "--terminals", std::to_string(terminals),
                  "--announce", announce},
                 dir.File(name + ".out"), dir.File(name + ".err"));
    const std::string text = WaitForText(announce, "pid ");
    std::smatch m;
    std::string rest = text;
    const std::regex terminal(R"(terminal (\d+) machine \d+ tcp \S+ (\d+))");
    while (std::regex_search(rest, m, terminal)) {
        ids_.push_back(std::stoi(m[1]));
        ports_.push_back(std::stoi(m[2]));
        rest = m.suffix();
    }
    if (std::regex_search(text, m, std::regex(R"(control 127\.0\.0\.1 (\d+))"))) control_ = std::stoi(m[1]);
    if (ports_.size() != static_cast<size_t>(terminals) || control_ == 0)
        throw std::runtime_error("the simulator did not announce its ports: " + text);
}

SimulatorProcess::~SimulatorProcess() { Stop(); }

void SimulatorProcess::Stop() {
    StopProcess(pid_);
    pid_ = -1;
}

std::string SimulatorProcess::Control(const std::string& line) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(control_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(s);
        throw std::runtime_error("cannot reach the simulator's control port");
    }
    const std::string out = line + "\n";
    if (send(s, out.data(), out.size(), 0) != static_cast<ssize_t>(out.size())) {
        close(s);
        throw std::runtime_error("cannot send a control line");
    }
    std::string answer;
    char c = 0;
    while (recv(s, &c, 1, 0) == 1 && c != '\n') answer += c;
    close(s);
    return answer;
}

void SimulatorProcess::Punch(size_t terminal, int enroll, const std::string& time) {
    const std::string answer = Control("punch " + std::to_string(Id(terminal)) + " {\"enrollNumber\": " +
                                       std::to_string(enroll) + ", \"time\": \"" + time + "\"}");
    if (answer != "ok") throw std::runtime_error("punch refused: " + answer);
}

ServiceProcess::ServiceProcess(const cli::test::TempDir& dir, const std::string& fleet, const std::string& http) {
    cli::test::WriteText(dir.File("token"), std::string(kToken) + "\n");
    cli::test::WriteText(dir.File("fleet.toml"), fleet + "\n[http]\nlisten = \"127.0.0.1:0\"\ntoken_file = \"token\"\n" + http);
    logFile_ = dir.File("serve.log");
    pid_ = Spawn({QZR_PROGRAM, "serve", "--config", dir.File("fleet.toml"), "--log-format", "json"},
                 dir.File("serve.out"), logFile_);
    const std::string text = WaitForText(logFile_, "\"http_listening\"");
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(R"re("address":"127\.0\.0\.1:(\d+)")re")))
        throw std::runtime_error("no port in the service's log: " + text);
    port_ = std::stoi(m[1]);
}

ServiceProcess::~ServiceProcess() { Stop(); }

std::string ServiceProcess::Log() const {
    std::ifstream in(logFile_);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

int ServiceProcess::Stop() {
    const int status = StopProcess(pid_);
    pid_ = -1;
    return status;
}

}  // namespace qzr::fleet::test
