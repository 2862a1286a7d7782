#pragma once
// The command line: `tocka [--version] [--help] [tocka://link ...]`.

#include <string>
#include <vector>

namespace tocka {

struct CommandLine {
    enum class Action { run, version, help, error };
    Action action = Action::run;
    std::vector<std::string> links; // tocka:// links to hand to the running instance
    std::string error;              // ready message for Action::error

    static CommandLine parse(const std::vector<std::string>& args); // args without argv[0]
    static std::string helpText();
};

} // namespace tocka
