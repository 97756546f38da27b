// One scene file checked as `sendero check` checks a content folder: the input is the
// only scene of a catalogue, beside the shipped sounds, a second scene and one shared
// template. The steps are app::checkContent's, over one registry made once:
// checkContent makes its own at every call, which costs the fuzzer 60% of its speed.
#include "fuzz_support.h"

#include "app/model_check.h"
#include "app/types.h"
#include "host/content.h"
#include "host/scene_builder.h"
#include "host/world.h"

#include <memory>
#include <nlohmann/json.hpp>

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

template <class T>
void append(std::vector<std::string>& to, const T& from) {
    to.insert(to.end(), from.begin(), from.end());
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
    std::vector<const Json*> objects;               // whose models are read at the end
    std::vector<std::shared_ptr<const void>> docs;  // the documents they lie in
    for (int i = 0; i < int(content->scenes().size()); ++i) {
        auto doc = content->scene(i, problems);
        if (!doc) continue;
        append(problems, host::checkScene(world, *doc));
        append(problems, host::assetProblems(*content, *doc));
        docs.push_back(doc);
        if (auto it = doc->document->find("objects"); it != doc->document->end() && it->is_array())
            for (const Json& obj : *it) objects.push_back(&obj);
        for (const auto& [name, t] : doc->templates) {
            docs.push_back(t);
            objects.push_back(t->object);
        }
    }
    for (const std::string& name : content->sharedTemplateNames()) {
        std::string why;
        auto t = content->sharedTemplate(name, why);
        if (!t) {
            problems.push_back(why);
            continue;
        }
        append(problems, host::checkTemplate(world, *t));
        append(problems, host::assetProblems(*content, *t));
        docs.push_back(t);
        objects.push_back(t->object);
    }
    app::checkModels(*content, objects, problems);
    expectLines(problems);
    return 0;
}
