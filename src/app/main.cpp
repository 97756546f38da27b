// sendero: plays the game, runs scenes headless for tests, checks content, lists classes.
#include "app/cli.h"
#include "app/runner.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto opts = sendero::app::parseArgs(args, error);
    if (!opts) {
        if (error == "help") {
            std::cout << sendero::app::usage();
            return 0;
        }
        // One line, as every error the program reports; the usage is behind --help.
        std::cerr << "sendero: " << error << " (sendero --help lists the options)\n";
        return 2;
    }
    try {
        return sendero::app::runCommand(*opts);
    } catch (const std::exception& e) {
        std::cerr << "sendero: internal failure: " << e.what() << '\n';
        return 1;
    }
}
