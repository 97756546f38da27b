// One scene file checked the way `sendero check` checks a content folder: the input is
// the only scene of a catalogue, beside the shipped sounds and one shared template.
#include "fuzz_support.h"

#include "app/types.h"
#include "host/content.h"
#include "host/scene_builder.h"
#include "host/world.h"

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
    for (const std::string& p : problems)
        if (p.rfind("sendero: ", 0) != 0) fuzz::broken("a problem is not a \"sendero: \" line: " + p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path& dir = contentDir();
    fuzz::writeFile(dir / "scenes" / "Fuzz.json", fuzz::text(data, size));

    std::vector<std::string> problems;
    auto content = host::Content::open(dir, registry(), problems);
    if (!content) {
        expectLines(problems);
        return 0;
    }
    host::WorldSetup setup;
    setup.registry = &registry();
    setup.content = content.get();
    host::GameWorld world(setup);
    for (int i = 0; i < int(content->scenes().size()); ++i) {
        auto doc = content->scene(i, problems);
        if (!doc) continue;
        const auto& p = host::checkScene(world, *doc);
        problems.insert(problems.end(), p.begin(), p.end());
    }
    for (const std::string& name : content->sharedTemplateNames()) {
        std::string why;
        auto t = content->sharedTemplate(name, why);
        if (!t) {
            problems.push_back(why);
            continue;
        }
        const auto& p = host::checkTemplate(world, *t);
        problems.insert(problems.end(), p.begin(), p.end());
    }
    expectLines(problems);
    return 0;
}
