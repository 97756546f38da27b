// One scene file checked as `sendero check` checks a content folder: the input is the
// only scene of a catalogue, beside the shipped sounds, a second scene and one shared
// template, checked with one class table made once (making one per input would cost
// the fuzzer most of its speed).
#include "fuzz_support.h"

#include "app/runner.h"
#include "app/types.h"
#include "common/registry.h"

#include <memory>

namespace fs = std::filesystem;
using namespace sendero;

namespace {

const fs::path& contentDir() {
    static const fs::path dir = [] {
        fs::path d = fuzz::scratch() / "content";
        fs::create_directories(d / "scenes");
        fs::create_directories(d / "templates");
        fs::copy(fuzz::sourceDir() / "content" / "sounds", d / "sounds", fs::copy_options::recursive);
        fuzz::writeFile(d / "catalogue.json", R"({"scenes": [{"name": "Fuzz"}, {"name": "Second"}]})");
        fuzz::writeFile(d / "scenes" / "Second.json", R"({"objects": [{"name": "Anchor"}]})");
        fuzz::writeFile(d / "templates" / "Shared.json",
                        R"({"name": "Shared", "components": [{"type": "BoxCollider", "size": [1, 1, 1]}]})");
        return d;
    }();
    return dir;
}

const Registry& registry() {
    static const std::unique_ptr<Registry> r = [] {
        auto reg = std::make_unique<Registry>();
        app::registerAll(*reg);
        return reg;
    }();
    return *r;
}

void expectLines(const std::vector<std::string>& problems) {
    for (const std::string& p : problems) {
        if (p.rfind("sendero: ", 0) != 0) fuzz::broken("a problem is not a \"sendero: \" line: " + p);
        if (p.find('\n') != std::string::npos) fuzz::broken("a problem is not one line: " + p);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path& dir = contentDir();
    fuzz::writeFile(dir / "scenes" / "Fuzz.json", fuzz::text(data, size));

    expectLines(app::checkContent(dir.string(), registry()).problems);
    return 0;
}
