#include <cstdio>
#include <string>
#include <vector>

#include "app/shell/command_line.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const tocka::CommandLine cmd = tocka::CommandLine::parse(args);
    switch (cmd.action) {
    case tocka::CommandLine::Action::version:
        std::printf("tocka %s\n", TOCKA_VERSION_TEXT);
        return 0;
    case tocka::CommandLine::Action::help:
        std::fputs(tocka::CommandLine::helpText().c_str(), stdout);
        return 0;
    case tocka::CommandLine::Action::error:
        std::fprintf(stderr, "tocka: %s\nTry 'tocka --help'.\n", cmd.error.c_str());
        return 2;
    case tocka::CommandLine::Action::run:
        break;
    }
    return 0;
}
