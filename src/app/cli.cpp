/*
 * Turns the command line into an Options value or a one-line reason for refusing it, and holds the
 * help and version texts. The command word is settled first, because the options accepted depend
 * on it; the rest is then walked left to right with one shared index. Single values are checked as
 * they are read, while rules that tie two options together wait until the walk is over, so options
 * may come in any order. Nothing here prints or opens a file: file names are stored as typed.
 */
#include "app/cli.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace sendero::app {

namespace {

// The whole text must be the number: from_chars stops at the first character it cannot use, so
// "12x" leaves r.ptr short of e and fails. Empty text, a leading space or plus sign, and a value
// too large for T fail too.
template <class T> bool parseNumber(const std::string& s, T& out) {
    const char* b = s.data();
    const char* e = b + s.size();
    auto r = std::from_chars(b, e, out);
    return r.ec == std::errc() && r.ptr == e;
}

// Both sides of a fraction go through this function again, so "1/72" becomes 1.0 / 72.0, about
// 0.0139, while "1/0" and "/72" are refused. The output may be written even when the result is
// false, so test the result before using it.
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
    // strtod also stops early, so "0.1s" leaves end before the end of the text and fails. It does
    // accept "inf" and "nan", and turns "1e999" into infinity; isfinite refuses those.
    out = std::strtod(s.c_str(), &end);
    return !s.empty() && end == s.c_str() + s.size() && std::isfinite(out);
}

}  // namespace

// This text is kept by hand and nothing ties it to the parser. A new option needs its lines here,
// a branch in parseArgs and, if it takes a value, a place in kValued. The defaults named here are
// likewise not read from Options.
std::string usage() {
    return "usage: sendero [command] [options]\n"
           "\n"
           "commands:\n"
           "  (none)                 play the built-in game: in a window when a display can be opened,\n"
           "                         otherwise headless with the built-in autoplay script\n"
           "  run [options]          run the game (options below)\n"
           "  check [--content DIR] [--input FILE] [--verbose]\n"
           "                         load every scene and template of the content, resolve every reference,\n"
           "                         report every problem (exit 2) and every warning (what loads but will fail\n"
           "                         when it runs: a missing companion, an unset required reference), and\n"
           "                         with --verbose the companions attaching added; with --input check\n"
           "                         an input script's events against the content instead (objects,\n"
           "                         components, operations of its calls)\n"
           "  classes [--json] [--verbose]\n"
           "                         list every class scene data may name: its description, fields (with\n"
           "                         their descriptions, units and limits, enumeration values), operations,\n"
           "                         the companions it brings and those it needs; --json in the documented\n"
           "                         form, with --verbose adding the descriptions to it\n"
           "  help, --help, -h       this text\n"
           "  --version              the version and the libraries it was built with\n"
           "\n"
           "run options (all optional):\n"
           "  --content DIR          the content folder (default: the built-in content)\n"
           "  --scene NAME           the first scene by name (default: build index 0)\n"
           "  --scene-index N        the first scene by build index (default: 0)\n"
           "  --headless             no window, no audio device, no VR device (default: off; on when no\n"
           "                         display can be opened)\n"
           "  --vr MODE              sim: simulated headset (desktop keys and mouse, or the input script);\n"
           "                         openxr: a real headset; none: no headset (default: sim)\n"
           "  --hmd MODEL            the headset the simulated runtime reports: Rift, Go or None\n"
           "                         (default: the input script's, else Rift)\n"
           "  --input FILE           replay an input script (default: none; `sendero` headless plays\n"
           "                         content/autoplay.json)\n"
           "  --record FILE          write what the player did as an input script that --input replays\n"
           "                         (default: none)\n"
           "  --frames N             stop after N frames (default: until quit; headless without a script\n"
           "                         600, with one until its quit, at most max(600, its last frame + 1))\n"
           "  --dt SECONDS           fixed frame time, also as a fraction such as 1/90 (default: headless\n"
           "                         1/72; in a window the measured time, at most 0.1)\n"
           "  --store FILE           the progress store (default: $XDG_DATA_HOME/sendero/progress.db,\n"
           "                         else ~/.local/share/sendero/progress.db)\n"
           "  --trace FILE           write the trace, one JSON event a line (default: none)\n"
           "  --dump FILE            write the state dump when the run ends (default: none)\n"
           "  --dump-every N         with --dump, also FILE.<n> after every frame n that is a multiple of N\n"
           "                         (default: off)\n"
           "  --screenshot FILE      write a PNG of the last rendered frame, also headless (default: none)\n"
           "  --seed N               seed of every random source (default: 1)\n"
           "  --verbose              say more on standard error (default: off)\n"
           "  --help-keys            print the keys and mouse of the desktop headset and the window\n"
           "\n"
           "exit status: 0 when all went well, 2 for bad arguments or bad content, 1 for an internal\n"
           "failure (a screenshot, dump or recording that could not be written among them).\n"
           "Saves (the reached level) go to the progress store above.\n";
}

// Returns nullopt with the reason in error. A request for help takes the same way out, with error
// set to exactly "help", so a caller has to compare that text to tell it from a mistake. When an
// option is repeated, the last value stays.
std::optional<Options> parseArgs(const std::vector<std::string>& args, std::string& error) {
    Options o;
    size_t i = 0;
    // Recognised as the first argument only, and it must stand alone; after a command word,
    // --version is an unknown option.
    if (i < args.size() && (args[i] == "--version" || args[i] == "-V")) {
        o.command = "version";
        if (args.size() > 1) {
            error = "--version takes no further arguments";
            return std::nullopt;
        }
        return o;
    }
    // A first argument without a dash has to be a known command. With none, o.command keeps its
    // default, which the tests below treat as "play"; typing "play" itself is refused as unknown.
    if (i < args.size() && !args[i].starts_with("-")) {
        o.command = args[i++];
        if (o.command == "help") {
            error = "help";
            return std::nullopt;
        }
        if (o.command != "run" && o.command != "check" && o.command != "classes") {
            error = "unknown command \"" + o.command + "\"";
            return std::nullopt;
        }
    }
    // Moves i onto the value, and the loop's own ++i then steps past it. The next argument is
    // taken whatever it looks like, so "--frames -3" reaches the check for --frames and gets that
    // option's message.
    auto value = [&](const std::string& opt) -> std::optional<std::string> {
        if (i + 1 >= args.size()) {
            error = opt + " needs a value";
            return std::nullopt;
        }
        return args[++i];
    };
    // Sets error itself when the command is not in the list, so callers only return. The internal
    // name "play" is shown as "sendero", which is what the user typed.
    auto allowed = [&](const std::string& opt, std::initializer_list<const char*> cmds) {
        for (const char* c : cmds)
            if (o.command == c) return true;
        error = "option " + opt + " does not apply to \"" + (o.command == "play" ? std::string("sendero") : o.command) + "\"";
        return false;
    };
    for (; i < args.size(); ++i) {
        // The reference stays on the option's name after value() has moved i, so the comparisons
        // further down still see the option and not its value.
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            error = "help";
            return std::nullopt;
        }
        // The options of check and classes have to be handled before the test that turns those two
        // commands away. --verbose and --input appear again below for running the game, where
        // --input fills a different field.
        if (a == "--verbose" && (o.command == "check" || o.command == "classes")) {
            o.verbose = true;
            continue;
        }
        if (a == "--input" && o.command == "check") {
            auto v = value(a);
            if (!v) return std::nullopt;
            o.checkInput = *v;
            continue;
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
        // From here on the command is run or play, so the options below need no call to allowed().
        if (o.command != "run" && o.command != "play") {
            error = "unknown option " + a + " for \"" + o.command + "\"";
            return std::nullopt;
        }
        // Has to agree with the chain of branches below. A name only in the chain is refused
        // before its branch is reached; a name only in this list takes a value and then ends in
        // the last else.
        static const char* const kValued[] = {"--scene", "--scene-index", "--vr",   "--hmd",        "--input",
                                              "--frames", "--dt",         "--store", "--trace",      "--dump",
                                              "--dump-every", "--screenshot", "--seed", "--record"};
        if (a == "--headless") o.headless = true;
        else if (a == "--verbose") o.verbose = true;
        else if (a == "--help-keys") o.helpKeys = true;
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
                // parseNumber fails on numbers beyond int, so 3000000000 gets this message instead
                // of wrapping round. Whether the content has a scene at that index is not checked
                // here.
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
                // Zero is accepted here, while --dump-every refuses it.
                if (!parseNumber(*v, n) || n < 0) {
                    error = "--frames needs a count of frames, not \"" + *v + "\"";
                    return std::nullopt;
                }
                o.frames = n;
            } else if (a == "--dt") {
                double d;
                // The limits apply after a fraction is worked out: "1/90" gives about 0.0111 and
                // passes, "20/2" gives 10 and just passes, "0/5" gives 0 and fails.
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
            else if (a == "--record") o.record = *v;
            else if (a == "--seed") {
                uint64_t n;
                // The type is unsigned, so "-1" does not parse. The largest seed is
                // 18446744073709551615; one more is out of range and refused.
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
    // An empty name means the option was not given; without those tests two unset options would
    // compare equal and every plain run would be refused.
    if (!o.record.empty() && !o.input.empty() && o.record == o.input) {
        error = "--record and --input name the same file";
        return std::nullopt;
    }
    // The numbered dumps take their names from FILE, so without --dump there is nothing to build
    // them on.
    if (o.dumpEvery && o.dump.empty()) {
        error = "--dump-every needs --dump FILE";
        return std::nullopt;
    }
    return o;
}

}  // namespace sendero::app

namespace sendero::app {

// Both macros can be set by the build; the fallbacks below let this compile without them. Each
// must expand to something that can be appended to a std::string. No newline is added after the
// library list.
std::string versionText() {
#ifndef SENDERO_VERSION
#define SENDERO_VERSION "unknown"
#endif
#ifndef SENDERO_LIBRARY_VERSIONS
#define SENDERO_LIBRARY_VERSIONS ""
#endif
    return std::string("sendero ") + SENDERO_VERSION + "\nbuilt with:\n" + SENDERO_LIBRARY_VERSIONS;
}

}  // namespace sendero::app
