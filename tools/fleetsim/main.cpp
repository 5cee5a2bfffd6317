// fleetsim: the simulated platform for tests and the demo.
#include <fcntl.h>
#include <sys/select.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <unistd.h>

#include "console_help.h"
#include "device_commands.h"
#include "device_downloads.h"
#include "encoder_notes.h"
#include "jt808_params.h"
#include "recordings.h"
#include "media_server.h"
#include "ptt_server.h"
#include "sim_features.h"
#include "server.h"
#include "sim_alarms.h"
#include "fleet_changes.h"
#include "faults.h"
#include "alarm_pushes.h"
#include "sub_server.h"
#include "tile_server.h"

namespace {

// A signal handler may portably write little more than a volatile sig_atomic_t, so the handler
// just raises this flag. The console loop in main tests it at each turn and ends in the normal
// way, destructors included.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

// Goes to standard error for bad options, where main then exits with 2; --help prints the same
// text to standard output and exits with 0.
void Usage() { std::fputs((fleetsim::OptionsHelp() + fleetsim::ConsoleHelp()).c_str(), stderr); }

// A console answer, on its own line.
void Say(const std::string& answer) {
    // A command that leaves its answer empty prints nothing, not even the prefix.
    if (!answer.empty()) std::fprintf(stderr, "fleetsim: %s\n", answer.c_str());
}

}  // namespace

// Runs in phases whose order matters: options, fleet, servers and their start-up thread, then the
// console loop until "quit" or a signal. The exit status is 2 for bad options, including a
// --device-protocol vehicle that the fleet lacks, 1 when the fleet file, the console or the
// listening address cannot be opened, and 0 otherwise.
int main(int argc, char** argv) {
    int port = 0;
    std::string portFile, fleetPath, bindAddr = "127.0.0.1";
    // Where the default is -1, it means the option was not given: the code below acts on tilePort,
    // onlineMix, pttPort and textUtf8 from 0 upwards, so 0 stays a value the user can ask for.
    int generate = 0, drop = 0, devices = 1, version = 2, tilePort = -1, onlineMix = -1, statusRate = 0, alarmRate = 0;
    int sessionDrop = 30, playSpeed = 0, pttPort = -1, textUtf8 = -1, textLevel = -1;
    bool silent = false, garbage = false, truncate = false, textDevices = true;
    std::vector<std::pair<std::string, std::string>> pttAccounts;
    struct DeviceKind {
        int vehicle = 0, protocol = 0, factoryType = 0;
    };
    std::vector<DeviceKind> deviceProtocols;  // what the main device of a vehicle speaks
    std::string consolePath;
    fleetsim::CatalogueDate recDate = fleetsim::TodayDate();
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs((fleetsim::OptionsHelp() + fleetsim::ConsoleHelp()).c_str(), stdout);
            return 0;
        }
        // Takes the value that follows an option by advancing the loop's own i, so the value is
        // not parsed as an option itself. An option at the end of the command line with no value
        // ends the program with status 2.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                Usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--port") port = std::atoi(next().c_str());
        else if (a == "--port-file") portFile = next();
        else if (a == "--fleet") fleetPath = next();
        else if (a == "--bind") bindAddr = next();
        else if (a == "--generate") generate = std::atoi(next().c_str());
        else if (a == "--drop") drop = std::atoi(next().c_str());
        else if (a == "--devices") devices = std::atoi(next().c_str());
        else if (a == "--version") version = std::atoi(next().c_str());
        else if (a == "--silent") silent = true;
        else if (a == "--garbage") garbage = true;
        else if (a == "--truncate") truncate = true;
        else if (a == "--tiles") tilePort = std::atoi(next().c_str());
        else if (a == "--online-mix") onlineMix = std::atoi(next().c_str());
        else if (a == "--status-rate") statusRate = std::atoi(next().c_str());
        else if (a == "--session-drop") sessionDrop = std::atoi(next().c_str());
        else if (a == "--alarm-rate") alarmRate = std::atoi(next().c_str());
        else if (a == "--play-speed") playSpeed = std::atoi(next().c_str());
        else if (a == "--text-devices") textDevices = true;
        else if (a == "--no-text-devices") textDevices = false;
        else if (a == "--console") consolePath = next();
        else if (a == "--device-protocol") {
            DeviceKind k;
            // The factory type may be left out: "12:6" converts two numbers and gives vehicle 12,
            // protocol 6 and factory type 0. Fewer than two numbers, a vehicle below 1 or a
            // negative number is refused.
            const int n = std::sscanf(next().c_str(), "%d:%d:%d", &k.vehicle, &k.protocol, &k.factoryType);
            if (n < 2 || k.vehicle <= 0 || k.protocol < 0 || k.factoryType < 0) {
                Usage();
                return 2;
            }
            deviceProtocols.push_back(k);
        }
        else if (a == "--text-options") {
            if (std::sscanf(next().c_str(), "%d,%d", &textUtf8, &textLevel) != 2) {
                Usage();
                return 2;
            }
        } else if (a == "--ptt") pttPort = std::atoi(next().c_str());
        else if (a == "--ptt-account") {
            const std::string account = next();
            // Split at the first colon, so a password may hold colons or be empty: "cab1:a:b" is
            // account "cab1" with password "a:b". An empty account name is refused.
            const size_t colon = account.find(':');
            if (colon == std::string::npos || colon == 0) {
                Usage();
                return 2;
            }
            pttAccounts.emplace_back(account.substr(0, colon), account.substr(colon + 1));
        }
        else if (a == "--rec-date") {
            if (!fleetsim::ParseCatalogueDate(next(), recDate)) {
                Usage();
                return 2;
            }
        }
        else {
            Usage();
            return 2;
        }
    }
    // Later code tests version against 2 alone and treats anything else as 1, so other values must
    // stop here.
    if (version != 1 && version != 2) {
        Usage();
        return 2;
    }
    // The ports are cast to uint16_t further down, so larger values must not get past this point.
    // A negative push-to-talk port is let through because it means that server is off.
    if (port < 0 || port > 65535 || sessionDrop <= 0 || playSpeed < 0 || playSpeed > 1600 || pttPort > 65535) {
        Usage();
        return 2;
    }
    // the console's answers and the simulator's own lines share standard error: the
    // encoders' banners and notes stay out of it, only their errors are printed
    fleetsim::QuietEncoders();
    // A fleet file wins over --generate; with neither option the fleet stays empty.
    fleetsim::Fleet fleet;
    if (!fleetPath.empty()) {
        std::string err;
        auto f = fleetsim::LoadFleet(fleetPath, &err);
        if (!f) {
            std::fprintf(stderr, "fleetsim: %s\n", err.c_str());
            return 1;
        }
        fleet = std::move(*f);
    } else if (generate > 0) {
        // The first argument grows by one for each 50 of --generate: 120 gives 1 + 120 / 50 = 3. A
        // --devices value below 1 counts as 1.
        fleet = fleetsim::GenerateFleet(1 + generate / 50, generate, devices < 1 ? 1 : devices, 4);
        fleetsim::MixDeviceTypes(fleet);
    }
    // The mix comes before the --device-protocol loop, which switches its devices online; in the
    // other order the mix could undo that.
    if (onlineMix >= 0) fleetsim::ApplyOnlineMix(fleet, onlineMix);
    for (const DeviceKind& k : deviceProtocols) {
        auto v = std::find_if(fleet.vehicles.begin(), fleet.vehicles.end(), [&](const auto& x) { return x.id == k.vehicle; });
        if (v == fleet.vehicles.end() || v->devices.empty()) {
            std::fprintf(stderr, "fleetsim: --device-protocol: no vehicle %d with a device\n", k.vehicle);
            return 2;
        }
        // Just the first device of the vehicle is changed, and it is put online whatever the fleet
        // file or the mix said.
        v->devices[0].protocol = k.protocol;
        v->devices[0].factoryType = k.factoryType;
        v->devices[0].online = true;
    }
    // The console's input: standard input, or a named pipe kept open for reading and
    // writing, so that it stays open between the programs that write lines to it.
    int consoleFd = 0;
    if (!consolePath.empty()) {
        // On Linux, opening a named pipe for both directions also returns at once, where a
        // read-only open would wait for the first writer.
        consoleFd = open(consolePath.c_str(), O_RDWR | O_CLOEXEC);
        if (consoleFd < 0) {
            std::fprintf(stderr, "fleetsim: cannot open the console %s\n", consolePath.c_str());
            return 1;
        }
    }
    // the fleet's JT/T 808 terminals answer the configuration command with their tables
    for (const fleetsim::Vehicle& v : fleet.vehicles)
        for (const fleetsim::Device& d : v.devices)
            if (d.protocol == 6) fleetsim::SetJt808Terminal(d.idno);
    // MediaServer takes the fleet by value, so this is a copy. It has to be made after the last
    // change to the fleet and before the move into the server below. The terminal loop above reads
    // the fleet too and belongs before that move as well.
    fleetsim::MediaServer media(fleet);
    media.sessions().UseDatedCatalogue(recDate);
    {
        // The switches are read, changed and set as a whole, so the others keep the values they
        // had.
        fleetsim::Media2Switches sw = media.sessions().switches();
        sw.playSpeedPercent = playSpeed;
        media.sessions().SetSwitches(sw);
    }
    // From here on fleet is moved from; later code reaches the fleet through server.fleet(). Since
    // media is declared earlier, it is destroyed after the server, so the hooks that hold a
    // reference to it do not outlive it.
    fleetsim::Server server(std::move(fleet));
    server.SetServerVersion(uint16_t(version));
    server.SetSilent(silent);
    server.DropReplies(drop);
    server.SetGarbage(garbage);
    server.SetTruncate(truncate);
    if (textDevices) server.GiveDevicesTextAbility();
    if (textUtf8 >= 0) fleetsim::SetTextOptions(textUtf8, textLevel);
    // The settings above come before Start so that they hold when the first client connects.
    if (!server.Start(uint16_t(port), bindAddr)) {
        std::fprintf(stderr, "fleetsim: cannot listen on %s:%d\n", bindAddr.c_str(), port);
        return 1;
    }
    // What a login to this server generation asks for is made on a start-up thread
    // while the rest starts: the device list, the buffers of the status poll (by
    // device on newer servers, else by vehicle) and of the drive states, and the
    // subscription side (the moving fleet and its identity index). A request that
    // comes first waits for the part it needs; console commands wait for all of it.
    std::thread prepare([&server, version, bindAddr] {
        // Version 2 passes 76 and version 1 passes 32. The thread holds the server by reference
        // and has to be joined before main leaves: a return added between here and the join would
        // destroy a joinable std::thread, which terminates the program.
        server.data().PrepareDevLists({uint16_t(version == 2 ? 76 : 32)});
        if (!fleetsim::EnsureSubSide(server.fleet(), server.udpSocket(), bindAddr))
            std::fprintf(stderr, "fleetsim: no subscription side\n");
        // Exactly one of the two flags is true, because version was checked to be 1 or 2. This
        // step runs even when the subscription side could not be set up.
        server.data().PrepareReplyBuffers(version != 2, version == 2);
    });
    fleetsim::DevTreeSim devtree(server);
    devtree.SetStatusRate(statusRate);
    fleetsim::AlarmConsole alarms(server, devtree);
    fleetsim::AlarmStorm storm(server, alarmRate);
    if (server.StartWeb(false) == 0) std::fprintf(stderr, "fleetsim: no web port\n");
    if (media.Start(0, bindAddr)) {
        // The hooks are set just when the media server listens.
        server.SetDatagramHook([&media](const uint8_t* d, size_t n, const auto& reply) { return media.HandleDatagram(d, n, reply); });
        server.data().SetFileSearchHook([&media](uint16_t c, const auto& b) { return media.sessions().ServerSearch(c, b); });
        // the files media-file alarms name are served by the media server
        fleetsim::ServeMediaFilesThrough<fleetsim::MediaSessions, fleetsim::Recording>(
            media.sessions(),
            [](const std::string& d, int c, int w, int h) { return fleetsim::SnapshotJpeg(d, c, w, h); },
            [](int w, int h) { return fleetsim::EncodeTestPattern(w, h, 3, 3); });
    }
    // The option is in seconds and the fault pass gets milliseconds: the default of 30 becomes
    // 30000.
    fleetsim::FaultPass faults(server, media, sessionDrop * 1000);
    fleetsim::PttServer ptt;
    if (pttPort >= 0) {
        // Accounts are added before the start so that the first login can already find its own.
        for (const auto& [device, password] : pttAccounts) ptt.AddAccount(device, password);
        if (ptt.Start(uint16_t(pttPort))) std::fprintf(stderr, "fleetsim: push-to-talk groups on port %u\n", unsigned(ptt.port()));
        else std::fprintf(stderr, "fleetsim: no push-to-talk server\n");
    }
    fleetsim::TileServer tiles;
    if (tilePort >= 0 && tiles.Start(bindAddr, uint16_t(tilePort)))
        std::fprintf(stderr, "fleetsim: map tiles on %s:%u\n", bindAddr.c_str(), unsigned(tiles.port()));
    // Written once the server listens, with the port it reports, so it also serves a caller that
    // asked for port 0. The temporary stream closes at the end of its statement, before the
    // rename; a script waiting for the file therefore sees it appear with its text already in it.
    if (!portFile.empty()) {
        std::string tmp = portFile + ".tmp";
        std::ofstream(tmp) << server.port() << "\n";
        std::rename(tmp.c_str(), portFile.c_str());
    }
    // Up to this point SIGINT and SIGTERM have their default action and end the process at once.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::fprintf(stderr, "fleetsim: listening on %s:%u\n", bindAddr.c_str(), unsigned(server.port()));
    prepare.join();
    // The console: lines read straight from the descriptor (a stdio buffer would hide
    // lines that arrived together from select), handled one by one.
    std::string pending, line;
    // Turns false at end of input or on an error. What is left in pending is still worked off
    // before the loop settles down to wait for a signal.
    bool inputOpen = true;
    fleetsim::StateMix stateMix;
    while (!g_stop) {
        // Each turn either takes one line out of pending or reads more input and starts over. When
        // "silent on" and "quit" arrive in a single read, both sit in pending and are run in two
        // turns, without another select between them.
        const size_t eol = pending.find('\n');
        if (eol != std::string::npos) {
            line = pending.substr(0, eol);
            pending.erase(0, eol + 1);
        } else if (!inputOpen) {
            if (pending.empty()) {
                // stdin closed: keep serving until a signal.
                while (!g_stop) pause();
                break;
            }
            // The last line of the input runs even if no newline ends it. Clearing pending makes
            // the next turn find it empty and go to the wait above.
            line = std::move(pending);
            pending.clear();
        } else {
            fd_set fds;
            FD_ZERO(&fds);
            FD_SET(consoleFd, &fds);
            // The timeout bounds how long a stop request goes unnoticed while no input comes. It
            // is set anew for each call because Linux select changes the structure to the time
            // left.
            timeval tv{0, 200000};
            const int ready = select(consoleFd + 1, &fds, nullptr, nullptr, &tv);
            if (ready < 0 && errno != EINTR) inputOpen = false;  // no standard input at all
            if (ready <= 0) continue;
            char buf[4096];
            const ssize_t n = read(consoleFd, buf, sizeof buf);
            // A signal cut the read short; the loop condition then decides whether to stop.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) inputOpen = false;
            else pending.append(buf, size_t(n));
            continue;
        }
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        // Lines of blanks are skipped without an answer, and leading blanks are removed because
        // the commands below are matched from the first character.
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        line.erase(0, first);
        // The handlers below share this string. Each one claims a line by returning true, and the
        // first to claim it wins, so the order of the branches is part of the command language.
        std::string answer;
        if (line == "help") std::fputs(fleetsim::ConsoleHelp().c_str(), stderr);
        else if (line == "quit") break;
        else if (line.rfind("push ", 0) == 0) {
            // Text that is no number reads as 0 and gets the usage line.
            const int command = std::atoi(line.c_str() + 5);
            if (command <= 0 || command > 65535) Say("usage: push N (1 to 65535)");
            else Say(server.SendPush(uint16_t(command)) ? "push sent" : "no session to push to");
        } else if (line == "states count") {
            // counted from the devices' states now, as the client counts them
            const fleetsim::StateCounts c = devtree.CountStates(stateMix);
            Say("total " + std::to_string(c.total) + " online " + std::to_string(c.online) + " offline " +
                std::to_string(c.offline) + " alarm " + std::to_string(c.alarm) + " parked " +
                std::to_string(c.parked) + " engineoff " + std::to_string(c.engineOff) + " invalid " +
                std::to_string(c.invalid));
        } else if (line.rfind("states ", 0) == 0 && alarms.HandleCommand(line, answer)) {
            // the mix the alarm console set: kept for the counts
            fleetsim::StateMix m;
            // The 7 skips "states ". The mix is kept just when all five numbers are there;
            // otherwise the counts go on with the previous one.
            if (std::sscanf(line.c_str() + 7, "%d %d %d %d %d", &m.offline, &m.alarm, &m.invalid, &m.engineOff,
                            &m.parked) == 5)
                stateMix = m;
            Say(answer);
        } else if (devtree.HandleCommand(line, answer)) {
            Say(answer);
        } else if (line.rfind("fault ", 0) == 0) {
            // "fault garbage IDNO CHANNEL" is refused for an identity the fleet does not know
            Say(faults.HandleCommand(line) ? "done" : "usage: fault media stall|resume | fault session drop | "
                                                      "fault garbage IDNO CHANNEL|off (IDNO: a device or vehicle of the fleet)");
        } else if (alarms.HandleCommand(line, answer)) {
            Say(answer);
        } else if (line.rfind("playback ", 0) == 0) {
            // the playback sessions: their pace, a stall and an early end packet
            fleetsim::Media2Switches sw = media.sessions().switches();
            // Also holds the milliseconds of "playback cut-at".
            int speed = 0;
            bool known = true;
            // A speed outside 0 to 1600 fails this test, matches none of the later forms and ends
            // in the usage line.
            if (std::sscanf(line.c_str(), "playback speed %d", &speed) == 1 && speed >= 0 && speed <= 1600)
                sw.playSpeedPercent = speed;
            else if (line == "playback stall") sw.playStall = true;
            else if (line == "playback resume") sw.playStall = false;
            else if (line == "playback end-early on") sw.playEndEarly = true;
            else if (line == "playback end-early off") sw.playEndEarly = false;
            else if (std::sscanf(line.c_str(), "playback cut-at %d", &speed) == 1 && speed >= 0) sw.playCutAtMs = uint32_t(speed);
            else if (line == "playback keep-alives-only on") sw.keepAlivesOnly = true;
            else if (line == "playback keep-alives-only off") sw.keepAlivesOnly = false;
            else if (line == "playback past-end on") sw.playPastEnd = true;
            else if (line == "playback past-end off") sw.playPastEnd = false;
            else if (line == "playback from-start on") sw.playFromStart = true;
            else if (line == "playback from-start off") sw.playFromStart = false;
            else known = false;
            // For an unknown form this writes the switches back as they were read.
            media.sessions().SetSwitches(sw);
            Say(known ? "done"
                      : "usage: playback speed PERCENT (0 to 1600) | playback stall|resume | playback end-early on|off | "
                        "playback cut-at MS (0: off) | playback keep-alives-only on|off | playback past-end on|off | "
                        "playback from-start on|off");
        } else if (line.rfind("answer ", 0) == 0) {
            // the answer a device gives to text and control commands, and how late
            char device[64] = {};
            int result = 0, delayMs = 0;
            // The width 63 leaves room for the terminating zero in the 64-byte buffer. The delay
            // may be left out: "answer cab1 0" converts two fields and keeps a delay of 0.
            if (std::sscanf(line.c_str() + 7, "%63s %d %d", device, &result, &delayMs) >= 2 && delayMs >= 0) {
                fleetsim::SetDeviceCommandAnswer(device, result, delayMs);
                Say("done");
            } else {
                Say("usage: answer DEVICE RESULT [DELAY_MS]");
            }
        } else if (line == "silent on" || line == "silent off") {
            server.SetSilent(line == "silent on");
            Say(line);
        } else if (line.rfind("alarm ", 0) == 0) {
            unsigned type = 0, subType = 0;
            size_t length = 0;
            // The subtype is optional: "alarm 12 300" sends type 12 with length 300 and subtype 0.
            if (std::sscanf(line.c_str() + 6, "%u %zu %u", &type, &length, &subType) >= 2 && length <= 65000)
                Say("pushed to " + std::to_string(server.InjectAlarm(uint16_t(type), uint16_t(subType), length)) +
                    " subscribers");
            else
                Say("usage: alarm TYPE LENGTH [SUBTYPE] (LENGTH at most 65000)");
        } else if (fleetsim::FeatureConsole(server, line, answer)) {
            Say(answer);
        } else {
            Say("unknown command (\"help\" lists them): " + line);
        }
    }
    // The two explicit stops come before the destructors. On return the locals go in reverse order
    // of declaration, so the consoles and fault pass that refer to the server go before it, and
    // media, whose destructor calls Stop, goes after it.
    ptt.Stop();
    server.Stop();
    return 0;
}
