/*
 * Turns the arguments into an action, links and an optional process id, reading from left to
 * right. The first version, help or error argument ends the reading, so later ones are not looked
 * at. Nothing is printed or waited for here; the result only says what was asked.
 */
#include "app/shell/command_line.h"

#include <climits>

namespace tocka {

namespace {

// A positive whole number in plain decimal digits that fits an int; none otherwise.
std::optional<int> processID(const std::string& text) {
    // INT_MAX has ten digits, so longer text is refused, leading zeros included. Ten digits cannot
    // overflow the long long; 3000000000 passes here and fails the range test below.
    if (text.empty() || text.size() > 10) return std::nullopt;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value <= 0 || value > INT_MAX) return std::nullopt;
    return static_cast<int>(value);
}

} // namespace

CommandLine CommandLine::parse(const std::vector<std::string>& args) {
    CommandLine result;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--version" || arg == "-v") {
            result.action = Action::version;
            return result;
        }
        if (arg == "--help" || arg == "-h") {
            result.action = Action::help;
            return result;
        }
        if (arg == kWaitForPidOption) {
            if (i + 1 == args.size()) {
                result.action = Action::error;
                result.error = std::string(kWaitForPidOption) + " needs a process id";
                return result;
            }
            // The next argument is taken as the value whatever it looks like, so "--wait-for-pid
            // --help" is an error, not a call for help. When the option is repeated, the last
            // value counts.
            const std::string& value = args[++i];
            result.waitForPid = processID(value);
            if (!result.waitForPid) {
                result.action = Action::error;
                result.error = std::string(kWaitForPidOption) + " needs a positive whole number, not: " + value;
                return result;
            }
            continue;
        }
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        if (arg.rfind("tocka://", 0) == 0) {
            result.links.push_back(arg);
            continue;
        }
        result.action = Action::error;
        result.error = arg.rfind('-', 0) == 0 ? "unknown option: " + arg
                                              : "unexpected argument (only tocka:// links are taken): " + arg;
        return result;
    }
    return result;
}

std::string CommandLine::helpText() {
    return "Usage: tocka [--version] [--help] [--wait-for-pid PID] [tocka://link ...]\n"
           "\n"
           "Hear, see and count every click. tocka runs in the tray; a second launch hands its\n"
           "tocka:// links to the running instance and exits.\n"
           "\n"
           "  --version             print the version and exit\n"
           "  --help                print this help and exit\n"
           "  --wait-for-pid PID    wait (at most 10 seconds) for process PID to end before\n"
           "                        starting; tocka uses it when it reopens itself\n";
}

} // namespace tocka
