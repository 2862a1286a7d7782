#include "app/shell/command_line.h"

namespace tocka {

CommandLine CommandLine::parse(const std::vector<std::string>& args) {
    CommandLine result;
    for (const std::string& arg : args) {
        if (arg == "--version" || arg == "-v") {
            result.action = Action::version;
            return result;
        }
        if (arg == "--help" || arg == "-h") {
            result.action = Action::help;
            return result;
        }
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
    return "Usage: tocka [--version] [--help] [tocka://link ...]\n"
           "\n"
           "Hear, see and count every click. tocka runs in the tray; a second launch hands its\n"
           "tocka:// links to the running instance and exits.\n"
           "\n"
           "  --version   print the version and exit\n"
           "  --help      print this help and exit\n";
}

} // namespace tocka
