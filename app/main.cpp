// interceptor: the game's binary.

#include "app/Application.h"
#include "app/CommandLine.h"

#include <iostream>

// Parses the arguments, answers a help or version request before any Application is built, and
// otherwise returns what the game's run() gives as the exit code.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto cl = ic::parseCommandLine(args, error);
    if (!cl) {
        std::cerr << "interceptor: " << error << "\n" << ic::usageText();
        return 2;
    }
    // Tested before version, so with both flags set only the usage text is printed.
    if (cl->help) {
        std::cout << ic::usageText();
        return 0;
    }
    if (cl->version) {
        std::cout << "interceptor " << ic::Application::buildVersion() << "\n";
        return 0;
    }
    ic::Application app(*cl);
    return app.run();
}
