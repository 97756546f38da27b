// The class table: what describe() yields, and reading and writing fields from JSON.
#include "common/describe.h"

#include "common/components.h"
#include "common/registry.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sendero {
namespace {

// Carries a spread of field kinds whose initial values the tests compare as defaults, so changing
// one here means changing the expected table too. pings and lastArg are not described; they record
// what the operations did.
class Gadget final : public Behaviour {
public:
    SENDERO_CLASS(Gadget);
    SENDERO_ENUM(eMode, Slow, Fast, Off)
    bool flag = true;
    int32_t count = 3;
    float speed = 0.1f;
    std::string label = "x";
    Vec2 offset{1, 2};
    Vec3 where{0, 1, 0};
    Rgba tint{0.5f, 0.25f, 0, 1};
    eMode mode = eMode::Fast;
    Button button = Button::PrimaryHandTrigger;
    ObjectRef target;
    NodeRef anchor;
    Ref<LineRenderer> line;
    TemplateRef bolt;
    std::vector<Vec3> points;
    CollisionFlags touched;
    float secret = 7;
    int pings = 0;
    float lastArg = 0;

    // The order of these calls is the order of the entries in ClassInfo::fields, which a test
    // below indexes by position. group, range, hint and priv apply to the field they are chained
    // to.
    template <class V> void describe(V& v) {
        v.field("flag", flag).group("-Switches-");
        v.field("count", count).range(0, 10).hint("how many");
        v.field("speed", speed);
        v.field("label", label);
        v.field("offset", offset);
        v.field("where", where);
        v.field("tint", tint);
        v.field("mode", mode);
        v.field("button", button);
        v.field("target", target);
        v.field("anchor", anchor);
        v.field("line", line);
        v.field("bolt", bolt);
        v.field("points", points);
        v.field("touched", touched);
        v.field("secret", secret).priv();
        v.op("Ping", &Gadget::Ping);
        v.op("Scale", &Gadget::Scale);
        v.privOp("Later", &Gadget::Later);
        v.requireComponent("LineRenderer");
    }
    // The body is empty, but overriding the hook is what sets the HookUpdate bit in listHooks.
    void onUpdate() override {}
    void Ping() { ++pings; }
    void Scale(float f, int32_t n) { lastArg = f * float(n); }
    void Later() {}
};

// Overrides onStart alone, which leaves listHooks at 0: the start hook is not among those listed
// there.
class Quiet final : public Behaviour {
public:
    SENDERO_CLASS(Quiet);
    template <class V> void describe(V&) {}
    void onStart() override {}
};

/// Resolves nothing; the field kinds that need no lookups are read through it.
struct NoLookups final : FieldReadContext {
    // The text left in why comes back from fieldFromJson as the error of the read, so the table of
    // read cases repeats it word for word.
    GameObject* object(std::string_view p, std::string& why) override {
        why = "no object at path \"" + std::string(p) + "\"";
        return nullptr;
    }
    std::optional<TemplateRef> templ(std::string_view n, std::string& why) override {
        why = "no template named \"" + std::string(n) + "\"";
        return std::nullopt;
    }
    std::optional<ClipRef> clip(std::string_view, std::string& why) override {
        why = "no clips here";
        return std::nullopt;
    }
    // With false, an accepted value is written to the field; CheckOnly returns true, and the field
    // then keeps its value.
    bool validateOnly() const override { return false; }
};

TEST(Describe, FieldsCarryKindTypeDefaultAndEditorHints) {
    Registry r;
    const ClassInfo& c = r.add<Gadget>();
    EXPECT_TRUE(c.isBehaviour);
    // Ends the test on a wrong count, since the loop below indexes fields up to the length of
    // want.
    ASSERT_EQ(c.fields.size(), 16u);
    struct Want {
        const char* name;
        const char* type;
        Json def;
    };
    // Rows follow the order of describe(). The default of speed must equal the double 0.1, whereas
    // widening 0.1f directly would give about 0.1000000015, so the conversion has to yield the
    // short decimal.
    const Want want[] = {{"flag", "bool", true},
                         {"count", "int", 3},
                         {"speed", "float", 0.1},
                         {"label", "string", "x"},
                         {"offset", "Vec2", Json::array({1.0, 2.0})},
                         {"where", "Vec3", Json::array({0.0, 1.0, 0.0})},
                         {"tint", "Rgba", Json::array({0.5, 0.25, 0.0, 1.0})},
                         {"mode", "eMode", "Fast"},
                         {"button", "Button", "PrimaryHandTrigger"},
                         {"target", "object", nullptr},
                         {"anchor", "node", nullptr},
                         {"line", "LineRenderer", nullptr},
                         {"bolt", "template", nullptr},
                         {"points", "Vec3[]", Json::array()},
                         {"touched", "CollisionFlags", Json{{"sides", false}, {"above", false}, {"below", false}}},
                         {"secret", "float", 7.0}};
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(c.fields[i].name, want[i].name);
        EXPECT_EQ(c.fields[i].typeName, want[i].type);
        EXPECT_EQ(c.fields[i].defaultValue, want[i].def);
    }
    EXPECT_EQ(c.fields[0].group, "-Switches-");
    EXPECT_EQ(c.fields[1].range, (std::pair<float, float>{0, 10}));
    EXPECT_EQ(c.fields[1].hint, "how many");
    EXPECT_EQ(c.field("secret")->access, Access::Private);
    EXPECT_EQ(c.field("speed")->access, Access::Public);
    EXPECT_EQ(c.companions, std::vector<std::string>{"LineRenderer"});
}

TEST(Describe, OperationsAndHooksAreFoundOnce) {
    Registry r;
    const ClassInfo& g = r.add<Gadget>();
    const ClassInfo& q = r.add<Quiet>();
    // listHooks is a set of bits, one per hook number. Comparing it with a single bit also proves
    // that no other hook is set.
    EXPECT_EQ(g.listHooks, 1u << HookUpdate) << "only the overridden per-frame hook is listed";
    EXPECT_EQ(q.listHooks, 0u);
    ASSERT_NE(g.op("Scale"), nullptr);
    EXPECT_EQ(g.op("Scale")->params, (std::vector<std::string>{"float", "int"}));
    EXPECT_EQ(g.op("Later")->access, Access::Private);
    // A class can be registered once per Registry; a second add throws instead of replacing the
    // entry.
    EXPECT_THROW(r.add<Gadget>(), std::logic_error);
}

TEST(Describe, OperationsConvertTheirArguments) {
    Registry r;
    const ClassInfo& c = r.add<Gadget>();
    // create() hands the component back through a base type, and the cast is valid because c is
    // Gadget's own entry. g refers into comp, so comp has to outlive it.
    auto comp = c.create();
    auto& g = static_cast<Gadget&>(*comp);
    c.op("Ping")->invoke(g, Json::array());
    EXPECT_EQ(g.pings, 1);
    c.op("Scale")->invoke(g, Json::array({1.5, 4}));
    EXPECT_FLOAT_EQ(g.lastArg, 6.0f);
    // Three kinds of refusal: one argument where Scale takes two, a fraction for the int32_t, and
    // a string for the float. The value 2.5 throws and is not rounded.
    EXPECT_THROW(c.op("Scale")->invoke(g, Json::array({1.5})), std::invalid_argument);
    EXPECT_THROW(c.op("Scale")->invoke(g, Json::array({1.5, 2.5})), std::invalid_argument);
    EXPECT_THROW(c.op("Scale")->invoke(g, Json::array({"a", 2})), std::invalid_argument);
}

// Code-only operations: what they take comes from the member function itself.
class Rover final : public Behaviour {
public:
    SENDERO_CLASS(Rover);
    float speed = 0;
    template <class V> void describe(V& v) {
        // codeOp takes parameters that JSON cannot express, such as a node. Go is listed with op,
        // since a Vec3 and a string can both be written in scene data.
        v.codeOp("Steer", &Rover::Steer);
        v.codeOp("Face", &Rover::Face);
        v.codeOp("Held", &Rover::Held);
        v.op("Go", &Rover::Go);
    }
    void onStart() override {}
    void Steer(Node*, float s) { speed = s; }
    void Face(Node&) {}
    // A const member with a return value, so reading the signature has to cope with that form too.
    // The result type does not appear in params.
    bool Held(Button) const { return false; }
    void Go(Vec3, const std::string&) {}
};

/// Lists, as scene-callable, an operation whose argument scene data cannot write.
class Misdescribed final : public Behaviour {
public:
    SENDERO_CLASS(Misdescribed);
    // Registering this class throws, because op promises that JSON can supply the arguments and a
    // Node* has no JSON form.
    template <class V> void describe(V& v) { v.op("Grab", &Misdescribed::Grab); }
    void onStart() override {}
    void Grab(Node*) {}
};

TEST(Describe, OperationSignaturesComeFromTheMemberFunction) {
    Registry r;
    const ClassInfo& c = r.add<Rover>();
    struct Want {
        const char* op;
        std::vector<std::string> params;
        bool codeOnly;
    };
    // Node* and Node& are both named node, and const std::string& is named string: pointer,
    // reference and const do not show in the parameter names.
    const Want want[] = {{"Steer", {"node", "float"}, true},
                         {"Face", {"node"}, true},
                         {"Held", {"Button"}, true},
                         {"Go", {"Vec3", "string"}, false}};
    auto comp = c.create();
    for (const Want& w : want) {
        SCOPED_TRACE(w.op);
        const OpInfo* o = c.op(w.op);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->params, w.params);
        EXPECT_EQ(o->codeOnly, w.codeOnly);
        ASSERT_EQ(o->paramTypes.size(), w.params.size());
        if (w.codeOnly) {
            // Steer takes two arguments and is given two, so its refusal does not come from a
            // wrong count.
            EXPECT_THROW(o->invoke(*comp, Json::array({nullptr, 1})), std::invalid_argument);
        }
    }
    // The integers 1, 2 and 3 are accepted for the float components. The next check swaps the two
    // arguments, which shows that they are converted by position.
    EXPECT_NO_THROW(c.op("Go")->invoke(*comp, Json::array({Json::array({1, 2, 3}), "fast"})));
    EXPECT_THROW(c.op("Go")->invoke(*comp, Json::array({"fast", Json::array({1, 2, 3})})), std::invalid_argument);
}

TEST(Describe, ASceneCallableOperationWithACodeOnlyArgumentIsRefusedAtRegistration) {
    Registry r;
    try {
        // The exception comes from add() itself, before any component is created. If it does not
        // come, FAIL() records the failure and returns from the test.
        r.add<Misdescribed>();
        FAIL() << "registered";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Misdescribed.Grab: scene data cannot write a node argument; list the operation with codeOp");
    }
}

/// Checks shapes and lookups only, as `sendero check` reads a scene.
struct CheckOnly final : FieldReadContext {
    // NoLookups is final, so it is held and called instead of derived from. Lookups then fail with
    // the same texts in both contexts, and the two differ only in validateOnly().
    NoLookups inner;
    GameObject* object(std::string_view p, std::string& why) override { return inner.object(p, why); }
    std::optional<TemplateRef> templ(std::string_view n, std::string& why) override { return inner.templ(n, why); }
    std::optional<ClipRef> clip(std::string_view p, std::string& why) override { return inner.clip(p, why); }
    bool validateOnly() const override { return true; }
};

TEST(Describe, ARefusedOrCheckOnlyReadLeavesTheFieldAsItWas) {
    Registry r;
    const ClassInfo& c = r.add<Gadget>();
    auto comp = c.create();
    NoLookups write;
    CheckOnly check;
    struct Case {
        const char* field;
        Json value;
        FieldReadContext* ctx;
        bool accepted;
    };
    // The refused arrays begin with valid parts, 5 in where and a whole Vec3 in points, so a
    // reader that stored elements as it went would be caught. The accepted values differ from
    // Gadget's defaults, such as count 9 against 3, so a stray write would show.
    const Case cases[] = {
        {"where", Json::array({5, "b", 7}), &write, false},
        {"points", Json::array({Json::array({1, 2, 3}), Json::array({4})}), &write, false},
        {"mode", "slow", &write, false},
        {"flag", false, &check, true},
        {"count", 9, &check, true},
        {"where", Json::array({5, 6, 7}), &check, true},
        {"mode", "Off", &check, true},
        {"points", Json::array({Json::array({1, 2, 3})}), &check, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.field) + " " + k.value.dump());
        const FieldInfo& f = *c.field(k.field);
        // State is compared as JSON taken before and after the read. All cases share one
        // component, which works because none of them may change it.
        const Json before = fieldToJson(f, c.base(*comp));
        EXPECT_EQ(fieldFromJson(f, c.base(*comp), k.value, *k.ctx).empty(), k.accepted);
        EXPECT_EQ(fieldToJson(f, c.base(*comp)), before);
    }
}

struct ReadCase {
    const char* field;
    Json value;
    std::string error;  // empty: accepted
};

class FieldRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(FieldRead, AcceptsTheRightShapeAndNamesWhatIsWrong) {
    const ReadCase& rc = GetParam();
    Registry r;
    const ClassInfo& c = r.add<Gadget>();
    auto comp = c.create();
    NoLookups ctx;
    std::string err = fieldFromJson(*c.field(rc.field), c.base(*comp), rc.value, ctx);
    EXPECT_EQ(err, rc.error);
    if (rc.error.empty()) {
        // What was read dumps back as the scene value (enum numbers as names).
        Json back = fieldToJson(*c.field(rc.field), c.base(*comp));
        // An enum can be read by number but is dumped by name: 2 comes back as "Off", counting
        // Slow, Fast, Off from 0. Other values are compared directly; JSON numbers 1 and 1.0
        // compare equal, so integers read into float fields still match.
        if (rc.value.is_number_integer() && std::string(rc.field) == "mode") EXPECT_EQ(back, "Off");
        else EXPECT_EQ(back, rc.value);
    }
}

// 5000000000 is above 2147483647, the largest int32_t, and 1e300 is above the float limit of about
// 3.4e38. The reference with both "object" and "extra" reports the extra key and not the failing
// lookup, so keys are checked first. Enum names are case-sensitive: "slow" is refused and "Slow"
// merely suggested. Error texts are compared whole, so rewording one, or changing the Button
// names, means editing this table.
INSTANTIATE_TEST_SUITE_P(
    Table, FieldRead,
    ::testing::Values(
        ReadCase{"flag", false, ""}, ReadCase{"flag", 1, "expected a boolean, found a number"},
        ReadCase{"count", 7, ""}, ReadCase{"count", 1.5, "expected an integer, found a number"},
        ReadCase{"count", 5000000000LL, "integer out of range for 32 bits"},
        ReadCase{"speed", 2.5, ""}, ReadCase{"speed", "fast", "expected a number, found a string"},
        ReadCase{"speed", 1e300, "number out of range for a 32-bit float"},
        ReadCase{"label", "hello", ""}, ReadCase{"where", Json::array({1, 2, 3}), ""},
        ReadCase{"where", Json::array({1, 2}), "expected an array of 3 numbers"},
        ReadCase{"where", Json::array({1, "b", 3}), "element 1: expected a number, found a string"},
        ReadCase{"tint", Json::array({1, 0, 0, 0.5}), ""}, ReadCase{"mode", "Slow", ""},
        ReadCase{"mode", 2, ""}, ReadCase{"mode", "slow", "\"slow\" is not a value of eMode (Slow, Fast, Off) (did you mean \"Slow\"?)"},
        ReadCase{"mode", 9, "9 is not a value of eMode (Slow, Fast, Off, or 0 to 2)"}, ReadCase{"button", "One", ""},
        ReadCase{"button", "Onee",
                 "\"Onee\" is not a value of Button (None, One, Two, Three, Four, Start, Back, PrimaryIndexTrigger, "
                 "PrimaryHandTrigger, SecondaryIndexTrigger, SecondaryHandTrigger, PrimaryThumbstick, "
                 "SecondaryThumbstick, PrimaryThumbstickUp, PrimaryThumbstickDown, PrimaryThumbstickLeft, "
                 "PrimaryThumbstickRight, SecondaryThumbstickUp, SecondaryThumbstickDown, SecondaryThumbstickLeft, "
                 "SecondaryThumbstickRight, Up, Down, Left, Right, PrimaryShoulder, SecondaryShoulder, PrimaryTouchpad, "
                 "SecondaryTouchpad) (did you mean \"One\"?)"}, ReadCase{"target", nullptr, ""},
        ReadCase{"target", Json{{"object", "A/B"}}, "no object at path \"A/B\""},
        ReadCase{"target", Json{{"object", "A"}, {"extra", 1}}, "unknown key \"extra\" in a reference"},
        ReadCase{"target", "A", "expected null or {\"object\": ...}, found a string"},
        ReadCase{"bolt", Json{{"template", "Bolt"}}, "no template named \"Bolt\""},
        ReadCase{"points", Json::array({Json::array({0, 0, 1}), Json::array({1, 2, 3})}), ""},
        ReadCase{"points", Json::array({Json::array({0, 0})}), "element 0: expected an array of 3 numbers"},
        ReadCase{"touched", Json{{"sides", true}, {"above", false}, {"below", true}}, ""},
        ReadCase{"touched", Json{{"bottom", true}}, "unknown key \"bottom\" (sides, above, below)"},
        ReadCase{"touched", Json{{"below", 1}}, "below: expected a boolean, found a number"},
        ReadCase{"touched", "Below", "expected an object of sides, above and below, found a string"}));

}  // namespace
}  // namespace sendero
