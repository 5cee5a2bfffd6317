/*
 * Produces the two help texts of the simulator as plain strings: the command line options and the
 * console commands. The options text is one ready-made literal, while the console text is put
 * together on each call from the core command table and the lines the features supply, both laid
 * out by LayOut in the same two columns. Nothing here parses or runs a command, so a change of
 * wording leaves the simulator's behaviour as it is. In the table an entry may span several
 * adjacent literals, but it needs one tab after the command and one newline at its end.
 */
#include "console_help.h"

#include <sstream>

#include "sim_features.h"

namespace fleetsim {

namespace {

// The simulator's own commands, "command\teffect" a line; the features add theirs.
// IDNO is a device's or a vehicle's identity (a vehicle stands for its first device).
constexpr const char* kCoreCommands =
    "help\tprints this list\n"
    "quit\tstops the simulator\n"
    "online IDNO\ttakes the device online: the client's tree and counts show it at once\n"
    "offline IDNO\ttakes the device offline, shown the same way\n"
    "status rate N\tN random online changes a second (0 stops them)\n"
    "vehicle add NAME GROUP CHANNELS\tadds a vehicle NAME (one word) with one online device to group GROUP; the client loads the tree again\n"
    "vehicle remove ID\tremoves vehicle ID (its number in the fleet); the tree is loaded again\n"
    "vehicle rename ID NAME\trenames vehicle ID; the tree is loaded again\n"
    "vehicle channels ID N\tgives vehicle ID's first device N channels (0 to 12); the tree is loaded again\n"
    "push N\tsends the platform's change push N to the newest session (13: the fleet changed)\n"
    "silent on|off\tthe session server stops answering (the client loses the server) or answers again\n"
    "alarm TYPE LENGTH [SUBTYPE]\tpushes an alarm record of TYPE that is LENGTH bytes long (at most 65000)\n"
    "alarms raise IDNO TYPE [SUBTYPE]\tthe device raises an alarm of TYPE and reports itself in alarm until it ends; "
    "prints the alarm's identity\n"
    "alarms end IDENTITY\tends a raised alarm\n"
    "alarms script RATE ENDMS TYPE[:SUB][*WEIGHT],...\traises a mix of alarms at RATE a second, each ended after ENDMS "
    "(0: never)\n"
    "alarms stop\tstops the script and prints how many alarms it raised and ended\n"
    "alarms message IDNO TEXT\tthe device sends a text message\n"
    "alarms event IDNO SUBTYPE\tthe device reports an event\n"
    "states OFFLINE ALARM INVALID ENGINEOFF PARKED\tsets the state mix: shares of every 100 vehicles\n"
    "states count\tprints the state counts the client's header should show\n"
    "fault media stall|resume\tevery live video stops sending pictures, or goes on\n"
    "fault session drop\tthe session server goes away for the drop time (--session-drop) and comes back\n"
    "fault garbage IDNO CHANNEL\tthe picture data of live channel CHANNEL of IDNO is damaged\n"
    "fault garbage off\tlive channels are clean again\n"
    "playback speed PERCENT\tpaces remote playback (100: real time, 0: as fast as 10 ms a frame)\n"
    "playback stall|resume\tremote playback stops sending, or goes on\n"
    "playback end-early on|off\tremote playback ends before the end of the file\n"
    "playback cut-at MS\tremote playback ends at MS from the file's start on every connection (0: off)\n"
    "playback keep-alives-only on|off\tdownloads, searches, playback and snapshots send keep-alives only\n"
    "playback past-end on|off\tremote playback ignores the end asked for and sends to the file's end\n"
    "playback from-start on|off\tremote playback starts every connection at the file's start\n"
    "answer DEVICE RESULT [DELAY_MS]\tdevice DEVICE answers text and control commands with RESULT after DELAY_MS\n";

// Width of the command column without the two leading spaces, so effects start after 36
// characters. Widening it moves the padding and the wrapped lines together, since both are
// computed from it.
constexpr size_t kCommandColumn = 34;

// "command\teffect" lines as "  command   effect"; a command longer than the column
// puts its effect on the next line.
void LayOut(std::ostringstream& out, const std::string& lines) {
    // Entries are told apart by newlines alone: if one lost its newline, the next command would be
    // printed as part of its effect. A last line without a newline is still read, and an empty
    // text adds nothing.
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        // Just the first tab separates the columns; a later one would stay in the effect and upset
        // the alignment.
        const size_t tab = line.find('\t');
        // Without a tab, find gives npos and this takes the whole line as the command; the effect
        // must then be set to empty separately, because npos + 1 wraps to 0 and would repeat the
        // command.
        const std::string command = line.substr(0, tab);
        const std::string effect = tab == std::string::npos ? std::string() : line.substr(tab + 1);
        out << "  " << command;
        if (effect.empty()) {
            out << "\n";
            continue;
        }
        // A command needs at least one space after it, so 33 characters still fit and 34 go to the
        // next line. "help" is padded with 30 spaces, while the 45 characters of the "states
        // OFFLINE ..." entry wrap. The test also guards the subtraction below, which is unsigned
        // and would turn into a huge count for a command longer than the column. Lengths are in
        // bytes, so the columns line up for plain ASCII commands.
        if (command.size() + 1 > kCommandColumn) out << "\n" << std::string(2 + kCommandColumn, ' ');
        else out << std::string(kCommandColumn - command.size(), ' ');
        out << effect << "\n";
    }
}

}  // namespace

// The line breaks and indents are part of the literal and are not passed through LayOut, so a new
// option has to be aligned by hand: the further usage lines are indented by 16 spaces, the width
// of "usage: fleetsim ".
std::string OptionsHelp() {
    return "usage: fleetsim [--port N] [--port-file F] [--bind ADDR] (--fleet FILE | --generate VEHICLES [--devices N])\n"
           "                [--online-mix PERCENT] [--status-rate PER_SECOND] [--alarm-rate PER_SECOND]\n"
           "                [--version V] [--silent] [--drop N] [--garbage] [--truncate] [--tiles PORT]\n"
           "                [--session-drop SECONDS] [--rec-date YYYY-MM-DD] [--play-speed PERCENT]\n"
           "                [--text-devices|--no-text-devices] [--text-options UTF8FLAG,LEVEL] [--ptt PORT [--ptt-account DEVICE:PASSWORD]...]\n"
           "                [--device-protocol VEHICLE:PROTOCOL[:FACTORY]]... [--console FIFO]\n"
           "--generate: a fleet of that many vehicles; of every 20, two carry mobile terminals, one a handheld\n"
           "            terminal (protocol 2), one a fixed recorder, the others mobile recorders\n"
           "--rec-date: the day of the recording catalogue (default: today)\n"
           "--play-speed: playback paced by the recordings' times, 100 = real time (default: as fast as 10 ms a frame)\n"
           "--version: the platform generation served, 2 the newer (default) or 1 the older\n"
           "--text-devices: every device without abilities of its own takes text messages (default);\n"
           "--no-text-devices: such devices take none\n"
           "--text-options: the application information's text encoding flag and text feature level\n"
           "--ptt: a push-to-talk group server on that port (0: a free one), with its accounts\n"
           "--device-protocol: the main device of that vehicle speaks PROTOCOL (with that factory type) and is online\n"
           "--console: console lines are read from that named pipe instead of standard input\n";
}

std::string ConsoleHelp() {
    std::ostringstream out;
    out << "console commands (one a line on standard input; IDNO: a device's or a vehicle's identity):\n";
    // The core commands come first, in table order. The features' text goes through the same
    // layout, so it has to follow the same form of command, tab, effect and newline for its
    // effects to line up with these.
    LayOut(out, kCoreCommands);
    LayOut(out, FeatureConsoleHelp());
    return out.str();
}

}  // namespace fleetsim
