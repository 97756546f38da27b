// Spawning a template from its plan makes the copy the builder makes, field for field;
// templates the plan cannot carry fall back to the builder.
#include "host/scene_builder.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

namespace sendero::testing {
namespace {

// Each case is a template written as scene JSON. The test makes it twice in one world, through
// buildTemplate and through spawnFromPlan, then compares the two copies as JSON text. Needy
// supplies fields of several kinds and a required component for the cases to exercise, while
// Holder carries the template reference out of the loaded scene. Both are registered before the
// scene opens, because its JSON names them by type. For a template marked as not planned, the test
// expects null from spawnFromPlan and skips the comparison.
class Needy final : public Behaviour {
public:
    SENDERO_CLASS(Needy);
    float reach = 1;
    int32_t count = 0;
    std::string label;
    Vec3 aim{0, 0, 0};
    ObjectRef target;
    template <class V> void describe(V& v) {
        v.field("reach", reach);
        v.field("count", count);
        v.field("label", label);
        v.field("aim", aim);
        v.field("target", target);
        v.requireComponent("LineRenderer");
    }
};

/// Holds the template under test, so the scene's own reading finds it.
class Holder final : public Behaviour {
public:
    SENDERO_CLASS(Holder);
    TemplateRef shot;
    template <class V> void describe(V& v) { v.field("shot", shot); }
};

/// Everything a copy is made of, as text: one line per object and per component.
std::string describeCopy(host::ObjectImpl& o) {
    Json j = Json::object();
    j["name"] = o.name();
    j["tag"] = o.tag();
    j["layer"] = o.layer();
    j["active"] = o.activeSelf();
    const Vec3 p = o.nodeImpl().localPosition(), s = o.nodeImpl().localScale();
    const Quat r = o.nodeImpl().localRotation();
    j["placement"] = {p.x, p.y, p.z, r.w, r.x, r.y, r.z, s.x, s.y, s.z};
    // Components are appended in the object's own order, so two copies with the same components in
    // a different order give different text and fail the comparison.
    for (Component* c : o.components()) {
        Json cj = Json::object();
        cj["type"] = c->classInfo().name;
        cj["enabled"] = c->enabled();
        for (const FieldInfo& f : c->classInfo().fields) cj[f.name] = fieldToJson(f, c->classInfo().base(*c));
        j["components"].push_back(cj);
    }
    return j.dump(1);
}

struct PlanCase {
    const char* name;
    const char* shot;  // the template object
    // False means spawnFromPlan must return null; the builder must still make the copy without
    // problems.
    bool planned;      // whether a plan can carry it
};

const PlanCase kPlanCases[] = {
    {"PlainFieldsAndPlacement",
     R"({"name": "Shot", "tag": "Bullet", "layer": 3, "active": false, "position": [1, 2, 3],
         "rotation": [10, 20, 30], "scale": [2, 2, 2], "components": [
         {"type": "SphereCollider", "radius": 0.25, "isTrigger": true, "center": [0, 1, 0]}]})",
     true},
    {"EnabledFlagsEitherWay",
     R"({"name": "Shot", "components": [{"type": "AnimationPlayer", "enabled": true, "loop": true},
         {"type": "SphereCollider", "enabled": false}]})",
     true},
    {"CompanionsAfterTheListedOnes",
     R"({"name": "Shot", "components": [{"type": "Needy", "reach": 4, "count": 2, "label": "x", "aim": [1, 0, 0]},
         {"type": "SphereCollider"}]})",
     true},
    {"ACompanionListedIsNotAddedTwice",
     R"({"name": "Shot", "components": [{"type": "LineRenderer"}, {"type": "Needy"}]})", true},
    {"AReferenceNeedsTheBuilder",
     R"({"name": "Shot", "components": [{"type": "Needy", "target": {"object": "Shot"}}]})", false},
    {"ChildrenNeedTheBuilder", R"({"name": "Shot", "children": [{"name": "Tip"}]})", false},
};

class SpawnPlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(SpawnPlanTest, MakesTheCopyTheBuilderMakes) {
    TestWorld t([](Registry& r) {
        r.add<Needy>();
        r.add<Holder>();
    });
    ASSERT_TRUE(t.openScene(std::string(R"({"templates": {"Shot": )") + GetParam().shot +
                            R"(}, "objects": [{"name": "H", "components": [{"type": "Holder", "shot": {"template": "Shot"}}]}]})"))
        << joined(t.problems);
    auto* h = t.get<Holder>("H");
    // Both the component and its reference must be set, as the asset is dereferenced below.
    ASSERT_TRUE(h && h->shot);
    host::GameWorld& w = t.world();

    std::vector<std::string> problems;
    auto built = host::buildTemplate(w, *h->shot.asset, problems);
    ASSERT_TRUE(problems.empty()) << joined(problems);
    // Holds for the template with a child too: the list has one entry, not one per object in the
    // tree.
    ASSERT_EQ(built.size(), 1u);
    host::ObjectImpl* planned = host::spawnFromPlan(w, *h->shot.asset);
    // EXPECT rather than ASSERT lets the test go on after a mismatch and reach the discards below.
    EXPECT_EQ(planned != nullptr, GetParam().planned);
    if (planned) {
        EXPECT_EQ(describeCopy(*planned), describeCopy(*built.front()));
        // Both copies are discarded by hand, and only after their text has been taken, since
        // describeCopy reads the live object.
        w.discardDetached(*planned);
    }
    w.discardDetached(*built.front());
}

INSTANTIATE_TEST_SUITE_P(Cases, SpawnPlanTest, ::testing::ValuesIn(kPlanCases), ByName());

}  // namespace
}  // namespace sendero::testing
