#pragma once
// Starts the stand-in file manager (file_manager_service.cpp) on the test's session bus and waits
// until it owns its name; ends it when dropped. What it was asked to show is in `shown()`, one
// "ShowItems {uri}" a line.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <glib.h>

namespace murla::test {

class FileManagerService {
public:
    // How the service answers: as a file manager does, with an error for every call, or never.
    enum class Answers { Shows, Refuses, Never };

    FileManagerService(std::filesystem::path record, Answers answers = Answers::Shows) : record_(std::move(record)) {
        std::vector<std::string> args = {MURLA_FILE_MANAGER_SERVICE, record_.string()};
        if (answers == Answers::Refuses) args.emplace_back("refuse");
        if (answers == Answers::Never) args.emplace_back("silent");
        std::vector<gchar*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        gint out = -1;
        GError* error = nullptr;
        if (!g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                                      &pid_, nullptr, &out, nullptr, &error)) {
            why_ = error->message;
            g_error_free(error);
            return;
        }
        // Readiness: the service says "ready" once it owns the name (or ends when it cannot).
        std::string said;
        pollfd wait{out, POLLIN, 0};
        while (said.find("ready\n") == std::string::npos && ::poll(&wait, 1, 30'000) > 0) {
            char buffer[64];
            const ssize_t got = ::read(out, buffer, sizeof buffer);
            if (got <= 0) break;
            said.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(out);
        ready_ = said.find("ready\n") != std::string::npos;
        if (!ready_) why_ = "the file manager service did not start: " + said;
    }
    ~FileManagerService() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    FileManagerService(const FileManagerService&) = delete;
    FileManagerService& operator=(const FileManagerService&) = delete;

    bool ready() const { return ready_; }
    const std::string& why() const { return why_; }

    std::vector<std::string> shown() const {
        std::vector<std::string> lines;
        std::ifstream in(record_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

private:
    std::filesystem::path record_;
    GPid pid_ = 0;
    bool ready_ = false;
    std::string why_;
};

}  // namespace murla::test
