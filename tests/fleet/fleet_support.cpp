/*
 * Starts the programs the fleet tests run against and gives the tests handles to them. Process
 * forks and execs a program and makes sure it is reaped; Terminals builds on it to run the
 * simulator, reads the ports it chose from an announce file and then drives it over one control
 * connection. Postgres runs the server's own tools through a shell and hands out a fresh database
 * per call, whose URL goes to OpenStore and CountStored. One Postgres object is shared by a suite,
 * between StartSuitePostgres and StopSuitePostgres.
 */
#include "fleet_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

extern char** environ;

namespace qzr::fleet::test {

// On success the caller owns the descriptor and must close it; a failed connect closes it here.
int ConnectLoopback(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(s);
        return -1;
    }
    return s;
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string Program(const std::string& name) { return std::string(QZR_FLEET_BIN_DIR) + "/" + name; }

Process::Process(const std::vector<std::string>& argv, const std::string& stderrFile, uint64_t fileSizeLimit) {
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("cannot fork");
    if (pid_ == 0) {
        // Output is appended, so a second process given the same file adds to it. If the file
        // cannot be opened, the child keeps the test's own output.
        const int err = open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (err >= 0) {
            dup2(err, 2);
            dup2(err, 1);
        }
        if (fileSizeLimit > 0) {
            // Soft and hard limit are equal, so an unprivileged child cannot raise it again.
            rlimit limit{fileSizeLimit, fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // A signal mask survives fork and exec. Without this reset, a SIGTERM blocked in the test
        // would stay blocked in the child, and Signal could not end it.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // execv does not search PATH, so argv[0] must be a path; it returns only when it fails.
        execv(args[0], args.data());
        // _exit skips the exit handlers and buffered output copied from the test process. The
        // parent sees a failed start as status 127 from Wait.
        _exit(127);
    }
}

Process::~Process() {
    if (!reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void Process::Signal(int signal) {
    // Once reaped, the pid may belong to another process, so nothing is sent any more.
    if (!reaped_) kill(pid_, signal);
}

// Polls every 10 ms and checks the child before the clock, so a limit of zero still notices one
// that has ended. The status is delivered once: later calls return nothing. A child killed by
// SIGKILL gives -9.
std::optional<int> Process::Wait(std::chrono::milliseconds limit) {
    if (reaped_) return std::nullopt;
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t got = waitpid(pid_, &status, WNOHANG);
        if (got == pid_) {
            reaped_ = true;
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            return -WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        SleepMs(10);
    }
}

// Everything but the password and the two logs stays as in the sample state.
std::string EmptyState(uint32_t password) {
    nlohmann::json state = nlohmann::json::parse(ReadText(QZR_FLEET_SAMPLE_STATE));
    state["password"] = password;
    state["generalLog"] = {{"readMark", 0}, {"records", nlohmann::json::array()}};
    state["superLog"] = {{"readMark", 0}, {"records", nlohmann::json::array()}};
    return state.dump();
}

Terminals::Terminals(const Folder& folder, int count, const std::string& stateJson) {
    const std::string state = folder.File("terminal.json");
    const std::string announce = folder.File("terminals.announce");
    WriteText(state, stateJson);
    // Port 0 lets the simulator pick free ports, so test runs side by side do not collide; the
    // announce file tells which it got. If a later step here throws, dropping process_ kills the
    // simulator.
    process_ = std::make_unique<Process>(
        std::vector<std::string>{Program("qzr-terminal"), "--state", state, "--tcp", "0", "--terminals",
                                 std::to_string(count), "--control", "0", "--announce", announce,
                                 // Ends by itself if the test is cut short.
                                 "--lifetime", "900"},
        folder.File("terminals.log"));
    if (!WaitFor([&] { return std::filesystem::exists(announce); }, std::chrono::seconds(30)))
        throw std::runtime_error("qzr-terminal did not start");
    std::istringstream lines(ReadText(announce));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        // The port is the seventh word of a terminal's tcp line and the third of the control line;
        // other lines are skipped.
        if (w.size() == 7 && w[0] == "terminal" && w[4] == "tcp") ports_.push_back(std::stoi(w[6]));
        if (w.size() == 3 && w[0] == "control") control_ = std::stoi(w[2]);
    }
    socket_ = ConnectLoopback(control_);
    if (socket_ < 0) throw std::runtime_error("cannot reach the simulator's control port");
}

Terminals::~Terminals() {
    if (socket_ >= 0) close(socket_);
    // Asks for a clean end first and forces it after 10 s; dropping process_ afterwards reaps the
    // child if it is still unreaped.
    process_->Signal(SIGTERM);
    if (!process_->Wait(std::chrono::seconds(10))) process_->Signal(SIGKILL);
}

// One line out and one line back on a shared connection, so calls must not overlap.
std::string Terminals::Control(const std::string& line) {
    const std::string sent = line + "\n";
    // MSG_NOSIGNAL turns a simulator that has gone away into an error here instead of a SIGPIPE
    // that would end the test program.
    if (send(socket_, sent.data(), sent.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(sent.size()))
        throw std::runtime_error("control line not sent");
    std::string answer;
    // Reading single bytes stops exactly at the newline, so nothing of a later answer is
    // swallowed.
    char c;
    while (recv(socket_, &c, 1, 0) == 1 && c != '\n') answer += c;
    // A closed connection leaves the answer empty, which is refused here too.
    if (answer.rfind("ok", 0) != 0) throw std::runtime_error("simulator: " + answer + " (for " + line + ")");
    // "ok false" gives "false"; a bare "ok" gives an empty string.
    return answer.size() > 3 ? answer.substr(3) : "";
}

bool Terminals::Punch(int index, int32_t enroll, const std::string& time) {
    const nlohmann::json record = {{"enrollNumber", enroll}, {"verifyCode", 1}, {"attendCode", 0}, {"time", time}};
    try {
        Control("punch " + std::to_string(index) + " " + record.dump());
        return true;
    } catch (const std::runtime_error& e) {
        // Only the refusal of a disabled terminal becomes false, so callers can retry until it is
        // enabled; other errors go on to the test.
        if (std::string(e.what()).find("disabled") != std::string::npos) return false;
        throw;
    }
}

namespace {

constexpr const char* kPostgresBin = "/usr/lib/postgresql/15/bin";

std::string RunCommand(const std::vector<std::string>& argv) {
    std::string command;
    // The quotes keep arguments with spaces whole, as the -o options of Start need; an argument
    // must not contain a single quote itself.
    for (const std::string& a : argv) command += "'" + a + "' ";
    command += "2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run " + argv[0]);
    std::string out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    const int status = pclose(pipe);
    if (status != 0) throw std::runtime_error(argv[0] + " failed: " + out);
    return out;
}

}  // namespace

namespace {
std::unique_ptr<Postgres> suiteServer;
}  // namespace

void StartSuitePostgres() {
    // Without the server programs the pointer stays null, which is how a suite knows to skip its
    // tests.
    if (Postgres::Available()) suiteServer = std::make_unique<Postgres>();
}
void StopSuitePostgres() { suiteServer.reset(); }
Postgres* SuitePostgres() { return suiteServer.get(); }

bool Postgres::Available() { return std::filesystem::exists(std::string(kPostgresBin) + "/initdb"); }

std::string Postgres::Run(const std::vector<std::string>& argv) {
    std::vector<std::string> full;
    // The server refuses to run as root: run it as the package's own user.
    if (geteuid() == 0) full = {"/usr/sbin/runuser", "-u", "postgres", "--"};
    full.insert(full.end(), argv.begin(), argv.end());
    return RunCommand(full);
}

Postgres::Postgres() : bin_(kPostgresBin) {
    std::string pattern = (std::filesystem::temp_directory_path() / "qzr-pg-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so `pattern` holds the real path
    // afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    dir_ = pattern;
    // mkdtemp gives the folder to root with mode 0700; the postgres user that Run switches to
    // could not work in it.
    if (geteuid() == 0) {
        const passwd* user = getpwnam("postgres");
        if (!user) throw std::runtime_error("no postgres user");
        if (chown(dir_.c_str(), user->pw_uid, user->pw_gid) != 0) throw std::runtime_error("cannot chown");
    }
    // "trust" together with the superuser "fleet" is why the URLs below carry a user but no
    // password.
    Run({bin_ + "/initdb", "-D", dir_ + "/data", "-A", "trust", "-U", "fleet", "--no-sync"});
    Start();
}

void Postgres::Start() {
    // -w returns only once the server accepts connections. -l is needed as well: otherwise the
    // server would inherit RunCommand's pipe and hold it open, and the read there would not end.
    // Port 5432 only names the socket file in this folder. After Stop, the same data comes back.
    Run({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-l", dir_ + "/server.log", "-w", "-o",
         "-k " + dir_ + " -c listen_addresses= -c fsync=off -p 5432", "start"});
}

void Postgres::Stop() { Run({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-m", "fast", "-w", "stop"}); }

Postgres::~Postgres() {
    try {
        // "immediate" skips the clean shutdown, as the data is deleted next. The stop fails if a
        // test already stopped the server, and a destructor must not throw, so the error is
        // dropped.
        Run({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-m", "immediate", "-w", "stop"});
    } catch (const std::exception&) {
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::string Postgres::NewDatabase() {
    const std::string name = "fleet" + std::to_string(++databases_);
    // CREATE DATABASE needs a connection to an existing database; initdb always makes "postgres".
    auto admin = OpenPostgres("postgresql:///postgres?host=" + dir_ + "&user=fleet", std::nullopt);
    admin->Script("CREATE DATABASE " + name);
    return "postgresql:///" + name + "?host=" + dir_ + "&user=fleet";
}

std::unique_ptr<SqlConnection> OpenStore(const std::string& store) {
    if (store.rfind("postgresql://", 0) == 0) return OpenPostgres(store, std::nullopt);
    return OpenSqlite(store);
}

// Opens a new connection per call, so polling carries on across a server restart; -1 stays below
// any count a test waits for.
int64_t CountStored(const std::string& store) {
    try {
        return OpenStore(store)->Run("SELECT COUNT(*) FROM records").Int(0, 0);
    } catch (const StoreError&) {
        return -1;  // not made yet, or the server is down
    }
}

}  // namespace qzr::fleet::test
