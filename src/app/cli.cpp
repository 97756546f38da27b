#include "app/cli.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace sendero::app {

namespace {

template <class T> bool parseNumber(const std::string& s, T& out) {
    const char* b = s.data();
    const char* e = b + s.size();
    auto r = std::from_chars(b, e, out);
    return r.ec == std::errc() && r.ptr == e;
}

bool parseDouble(const std::string& s, double& out) {
    // Also "1/72", the way frame times are usually written.
    size_t slash = s.find('/');
    if (slash != std::string::npos) {
        double a, b;
        if (!parseDouble(s.substr(0, slash), a) || !parseDouble(s.substr(slash + 1), b) || b == 0) return false;
        out = a / b;
        return true;
    }
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return !s.empty() && end == s.c_str() + s.size() && std::isfinite(out);
}

}  // namespace

std::string usage() {
    return "usage: sendero [run [options] | check [--content DIR] | classes [--json]]\n"
           "run options: --content DIR, --scene NAME | --scene-index N, --headless, --vr sim|openxr|none,\n"
           "  --hmd Rift|Go|None, --input FILE, --frames N, --dt SECONDS, --store FILE, --trace FILE,\n"
           "  --dump FILE, --dump-every N, --screenshot FILE, --seed N, --verbose\n";
}

std::optional<Options> parseArgs(const std::vector<std::string>& args, std::string& error) {
    Options o;
    size_t i = 0;
    if (i < args.size() && !args[i].starts_with("--")) {
        o.command = args[i++];
        if (o.command != "run" && o.command != "check" && o.command != "classes") {
            error = "unknown command \"" + o.command + "\"";
            return std::nullopt;
        }
    }
    auto value = [&](const std::string& opt) -> std::optional<std::string> {
        if (i + 1 >= args.size()) {
            error = opt + " needs a value";
            return std::nullopt;
        }
        return args[++i];
    };
    auto allowed = [&](const std::string& opt, std::initializer_list<const char*> cmds) {
        for (const char* c : cmds)
            if (o.command == c) return true;
        error = "option " + opt + " does not apply to \"" + (o.command == "play" ? std::string("sendero") : o.command) + "\"";
        return false;
    };
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            error = "help";
            return std::nullopt;
        }
        if (a == "--json") {
            if (!allowed(a, {"classes"})) return std::nullopt;
            o.json = true;
            continue;
        }
        if (a == "--content") {
            if (!allowed(a, {"run", "check", "play"})) return std::nullopt;
            auto v = value(a);
            if (!v) return std::nullopt;
            o.content = *v;
            continue;
        }
        if (o.command != "run" && o.command != "play") {
            error = "unknown option " + a + " for \"" + o.command + "\"";
            return std::nullopt;
        }
        static const char* const kValued[] = {"--scene", "--scene-index", "--vr",   "--hmd",        "--input",
                                              "--frames", "--dt",         "--store", "--trace",      "--dump",
                                              "--dump-every", "--screenshot", "--seed"};
        if (a == "--headless") o.headless = true;
        else if (a == "--verbose") o.verbose = true;
        else if (std::find(std::begin(kValued), std::end(kValued), a) == std::end(kValued)) {
            // Before taking a value: "--fast --frames 3" is an unknown option, not "--fast needs a value".
            error = "unknown option " + a;
            return std::nullopt;
        } else {
            auto v = value(a);
            if (!v) return std::nullopt;
            if (a == "--scene") o.sceneName = *v;
            else if (a == "--scene-index") {
                int n;
                if (!parseNumber(*v, n) || n < 0) {
                    error = "--scene-index needs a build index (0 or more), not \"" + *v + "\"";
                    return std::nullopt;
                }
                o.sceneIndex = n;
            } else if (a == "--vr") {
                if (*v != "sim" && *v != "openxr" && *v != "none") {
                    error = "--vr takes sim, openxr or none, not \"" + *v + "\"";
                    return std::nullopt;
                }
                o.vr = *v;
                o.vrGiven = true;
            } else if (a == "--hmd") {
                if (*v != "Rift" && *v != "Go" && *v != "None") {
                    error = "--hmd takes Rift, Go or None, not \"" + *v + "\"";
                    return std::nullopt;
                }
                o.hmd = *v;
            } else if (a == "--input") o.input = *v;
            else if (a == "--frames") {
                long n;
                if (!parseNumber(*v, n) || n < 0) {
                    error = "--frames needs a count of frames, not \"" + *v + "\"";
                    return std::nullopt;
                }
                o.frames = n;
            } else if (a == "--dt") {
                double d;
                if (!parseDouble(*v, d) || d <= 0 || d > 10) {
                    error = "--dt needs a frame time in seconds above 0 (at most 10), not \"" + *v + "\"";
                    return std::nullopt;
                }
                o.dt = d;
            } else if (a == "--store") o.store = *v;
            else if (a == "--trace") o.trace = *v;
            else if (a == "--dump") o.dump = *v;
            else if (a == "--dump-every") {
                long n;
                if (!parseNumber(*v, n) || n <= 0) {
                    error = "--dump-every needs a count of frames above 0, not \"" + *v + "\"";
                    return std::nullopt;
                }
                o.dumpEvery = n;
            } else if (a == "--screenshot") o.screenshot = *v;
            else if (a == "--seed") {
                uint64_t n;
                if (!parseNumber(*v, n)) {
                    error = "--seed needs a whole number, not \"" + *v + "\"";
                    return std::nullopt;
                }
                o.seed = n;
            } else {
                error = "unknown option " + a;
                return std::nullopt;
            }
        }
    }
    if (o.sceneName && o.sceneIndex) {
        error = "give --scene or --scene-index, not both";
        return std::nullopt;
    }
    if (o.dumpEvery && o.dump.empty()) {
        error = "--dump-every needs --dump FILE";
        return std::nullopt;
    }
    return o;
}

}  // namespace sendero::app
