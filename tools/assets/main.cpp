// sendero_assets: writes the built-in game's models, textures, sounds and levels.
//   sendero_assets CONTENT [--levels-only] [--starts TRACE]
//   sendero_assets --thumbnail IN.png OUT.png WIDTH   (a small copy of a screenshot)
// Everything it writes is the same on every run. --starts takes the trace of an earlier
// autoplay run, whose scene events place each level's part of the autoplay script.
#include "assets.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--thumbnail") == 0) {
        std::string why;
        if (!assets::thumbnail(argv[2], argv[3], std::atoi(argv[4]), why)) {
            std::cerr << "sendero_assets: " << why << '\n';
            return 1;
        }
        return 0;
    }
    std::filesystem::path content, starts;
    bool levelsOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--levels-only") == 0) levelsOnly = true;
        else if (std::strcmp(argv[i], "--starts") == 0 && i + 1 < argc) starts = argv[++i];
        else if (argv[i][0] != '-' && content.empty()) content = argv[i];
        else {
            std::cerr << "usage: sendero_assets CONTENT [--levels-only] [--starts TRACE]\n";
            return 2;
        }
    }
    if (content.empty()) {
        std::cerr << "usage: sendero_assets CONTENT [--levels-only] [--starts TRACE]\n";
        return 2;
    }
    std::string why;
    std::error_code ec;
    for (const char* d : {"models/textures", "sounds", "scenes", "templates"}) {
        std::filesystem::create_directories(content / d, ec);
        if (ec) {
            std::cerr << "sendero_assets: cannot make " << (content / d).string() << ": " << ec.message() << '\n';
            return 1;
        }
    }
    const bool ok = (levelsOnly || (assets::makeTextures(content / "models/textures", why) &&
                                    assets::makeModels(content / "models", why) &&
                                    assets::makeSounds(content / "sounds", why))) &&
                    assets::makeLevels(content, starts, why);
    if (!ok) {
        std::cerr << "sendero_assets: " << why << '\n';
        return 1;
    }
    return 0;
}
