/*
 * Runs qzr serve as a child process and learns its port from the log it writes. The constructor
 * writes the token and config files, starts the process and returns only once the log reports the
 * listening address, throwing after 30 seconds without it. Stop then ends the process and hands
 * back its exit status.
 */
#include "service_process.h"

#include <signal.h>

#include <regex>
#include <stdexcept>

namespace qzr::fleet::test {

std::string SampleState() { return ReadText(QZR_FLEET_SAMPLE_STATE); }

void PunchNow(Terminals& terminals, int index, int32_t enroll, const std::string& time) {
    if (!WaitFor([&] { return terminals.Punch(index, enroll, time); }, std::chrono::seconds(30)))
        throw std::runtime_error("the terminal stayed disabled");
}

ServiceProcess::ServiceProcess(const Folder& folder, const std::string& fleet, const std::string& http) {
    WriteText(folder.File("token"), std::string(kToken) + "\n");
    WriteText(folder.File("fleet.toml"), fleet + "\n[http]\nlisten = \"127.0.0.1:0\"\ntoken_file = \"token\"\n" + http);
    logFile_ = folder.File("serve.log");
    process_ = std::make_unique<Process>(std::vector<std::string>{Program("qzr"), "serve", "--config",
                                                                  folder.File("fleet.toml"), "--log-format", "json"},
                                         logFile_);
    const std::regex listening(R"re("event":"http_listening","address":"127\.0\.0\.1:(\d+)")re");
    std::smatch m;
    std::string text;
    // The match points into text, so text has to stay unchanged until the port is read.
    if (!WaitFor([&] { return std::regex_search(text = Log(), m, listening); }, std::chrono::seconds(30)))
        throw std::runtime_error("qzr serve did not start its HTTP side: " + text);
    port_ = std::stoi(m[1]);
}

int ServiceProcess::Stop() {
    // A second call finds no process and answers -1.
    if (!process_) return -1;
    process_->Signal(SIGTERM);
    const std::optional<int> status = process_->Wait(std::chrono::seconds(20));
    process_.reset();
    return status.value_or(-1);
}

}  // namespace qzr::fleet::test
