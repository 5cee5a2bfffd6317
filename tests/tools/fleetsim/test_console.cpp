// The simulator's console as a user meets it: `fleetsim --help` prints the one list of
// console commands (the README carries the same list), lines that arrive together are
// each answered, and a line that is no command, or names nothing in the fleet, says so.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "console_help.h"
#include "encoder_notes.h"
#include "fleet.h"
#include "media_server.h"
#include "sim_alarms.h"

namespace {

struct Ran {
    int status = -1;
    std::string out;
};

// Runs a shell command line and gathers what it prints (stdout and stderr together).
Ran Shell(const std::string& command) {
    Ran run;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return run;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) run.out.append(buf, n);
    const int st = pclose(p);
    run.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return run;
}

// Runs the simulator with `options`, types `lines` into its console in one write and
// gathers what it prints until it ends. The console's input stays open meanwhile, as its
// named pipe does: "quit" must be read from what already arrived, not at the input's end.
// A simulator that is still running after two minutes is stopped (status -1).
Ran Console(const std::string& options, const std::string& lines) {
    Ran run;
    int in[2], out[2];
    if (pipe(in) != 0) return run;
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return run;
    }
    // the lines wait in the pipe before the simulator starts (they fit in its buffer),
    // so no write can meet a simulator that has already ended
    const bool written = write(in[1], lines.data(), lines.size()) == static_cast<ssize_t>(lines.size());
    const std::string command = "exec " FD_FLEETSIM_PATH " --port 0 " + options;
    const pid_t child = written ? fork() : -1;
    if (child == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    bool ended = false;
    if (child > 0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        pollfd pfd{out[0], POLLIN, 0};
        char buf[4096];
        while (std::chrono::steady_clock::now() < until) {
            if (poll(&pfd, 1, 200) <= 0) continue;
            const ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0) {
                ended = true;  // the simulator closed its output: it ended
                break;
            }
            run.out.append(buf, static_cast<size_t>(n));
        }
    }
    if (child > 0) {
        int st = 0;
        if (!ended) {
            kill(child, SIGKILL);
            waitpid(child, &st, 0);
            run.out += "\n(still running after two minutes: stopped)\n";
        } else if (waitpid(child, &st, 0) == child) {
            run.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        }
    }
    close(in[1]);
    close(out[0]);
    return run;
}

// The lines of the README's fenced block that starts with the console list's heading;
// empty when the README has no such block.
std::string ReadmeConsoleList() {
    std::ifstream in(FD_SOURCE_DIR "/README.md");
    std::string line, block;
    bool inFence = false, inList = false;
    while (std::getline(in, line)) {
        if (line.rfind("```", 0) == 0) {
            if (inList) return block;
            inFence = !inFence;
            continue;
        }
        if (inFence && !inList && line.rfind("console commands (", 0) == 0) inList = true;
        if (inList) block += line + "\n";
    }
    return {};
}

TEST(FleetsimConsole, HelpPrintsTheOneListAndTheReadmeCarriesIt) {
    const std::string list = fleetsim::ConsoleHelp();
    // every command the console answers is in the list, each once
    for (const char* command : {"  online IDNO ", "  offline IDNO ", "  vehicle add NAME GROUP CHANNELS ", "  help ",
                                "  fault garbage IDNO CHANNEL ", "  answer DEVICE ", "  dltasks ", "  jt808 IDNO "}) {
        const size_t at = list.find(command);
        EXPECT_NE(at, std::string::npos) << command;
        EXPECT_EQ(list.find(command, at + 1), std::string::npos) << command;
    }
    const Ran help = Shell(std::string(FD_FLEETSIM_PATH) + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find(list), std::string::npos) << help.out;

    const std::string readme = ReadmeConsoleList();
    if (readme.empty()) GTEST_SKIP() << "README.md has no fenced block of the console commands yet";
    EXPECT_EQ(readme, list) << "the README's console commands differ from fleetsim --help";
}

TEST(FleetsimConsole, LinesArrivingTogetherAreEachAnswered) {
    // one write holds every line: each is answered and "quit" ends the program
    const std::string lines =
        "offline nobody\n"
        "offline V100001\n"  // the generated fleet's first vehicle
        "online 10000020\n"  // the second vehicle's device
        "vehicle rename 999 X\n"
        "frobnicate\n"
        "fault garbage nobody 1\n"
        "help\n"
        "quit\n";
    // the input stays open afterwards, as the console's named pipe does: "quit" must be
    // read from what already arrived, not after the next write or the input's end
    const Ran run = Console("--generate 3", lines);
    ASSERT_EQ(run.status, 0) << run.out;
    struct Case {
        const char* answer;
    } cases[] = {
        {"fleetsim: no device or vehicle nobody\n"},
        {"fleetsim: V100001 offline\n"},
        {"fleetsim: 10000020 online\n"},
        {"fleetsim: no vehicle 999\n"},
        {"fleetsim: unknown command (\"help\" lists them): frobnicate\n"},
        {"fleetsim: usage: fault media stall|resume"},
        {"console commands ("},
    };
    for (const Case& c : cases) EXPECT_NE(run.out.find(c.answer), std::string::npos) << c.answer << "\n" << run.out;
}

// "states count" says what the client's header shows: vehicles online while one of
// their devices is, as the fleet file, the console and the state mix left them.
TEST(FleetsimConsole, StatesCountCountsTheVehiclesWithADeviceOnline) {
    const Ran sample = Console("--fleet " FD_SOURCE_DIR "/tools/fleetsim/fleets/sample.json",
                               "states count\noffline 50001\nstates count\nonline 50004\nstates count\n"
                               "alarms raise 50004 2\nstates count\nquit\n");
    ASSERT_EQ(sample.status, 0) << sample.out;
    const std::vector<std::string> expected = {
        "fleetsim: total 3 online 2 offline 1 alarm 0",  // Bus 101 and Van 201
        "fleetsim: total 3 online 1 offline 2 alarm 0",  // Bus 101 taken offline
        "fleetsim: total 3 online 1 offline 2 alarm 0",  // Van 201's second device: still one vehicle
        "fleetsim: total 3 online 1 offline 2 alarm 1",  // its second terminal in alarm
    };
    size_t at = 0;
    for (const std::string& line : expected) {
        at = sample.out.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << sample.out;
        ++at;
    }

    // two devices a vehicle, each online or not at random: a vehicle is online with either
    const fleetsim::Fleet fleet = fleetsim::GenerateFleet(1 + 200 / 50, 200, 2, 4);
    int online = 0;
    for (const auto& v : fleet.vehicles) online += v.devices[0].online || v.devices[1].online;
    ASSERT_LT(online, 200);
    const Ran generated = Console("--generate 200 --devices 2", "states count\nstates 10 20 0 0 0\nstates count\nquit\n");
    ASSERT_EQ(generated.status, 0) << generated.out;
    const std::string before = "fleetsim: total 200 online " + std::to_string(online) + " offline " +
                               std::to_string(200 - online) + " alarm 0 ";
    EXPECT_NE(generated.out.find(before), std::string::npos) << before << "\n" << generated.out;
    // the mix: of every hundred, ten offline and twenty online in alarm; of those forty,
    // vehicles 17 and 117 carry fixed recorders, whose states show no alarm
    EXPECT_NE(generated.out.find("fleetsim: total 200 online 180 offline 20 alarm 38 "), std::string::npos)
        << generated.out;
}

// The console's answers share standard error with the encoders of the video and
// pictures served: those print no banner or note between the answers.
TEST(FleetsimConsole, TheEncodersPrintNoNotesBetweenTheAnswers) {
    fleetsim::QuietEncoders();  // as the program does at start
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(out[1], 2);
    const auto clip = fleetsim::EncodeTestPattern(64, 48, 5, 5);
    const auto picture = fleetsim::SnapshotJpeg("50001", 1, 64, 48);
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(out[1]);
    std::string printed;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) printed.append(buf, size_t(n));
    close(out[0]);
    EXPECT_FALSE(clip.empty());
    EXPECT_FALSE(picture.empty());
    EXPECT_EQ(printed, "");
}

TEST(FleetsimConsole, AnUnknownOptionPrintsTheUsageAndFails) {
    const Ran run = Shell(std::string(FD_FLEETSIM_PATH) + " --no-such-option");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.out.find("usage: fleetsim"), std::string::npos) << run.out;
}

}  // namespace
