// Destruction leaves holes in the hook buckets and the root list that are closed up
// later: hooks must still run in the order they would without holes, and lookups and
// the root list must never see what went.
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace sendero::testing {
namespace {

// What the world should hold: the update order (a behaviour joins the end when it
// starts or is switched on again) and the roots in the order they became roots.
struct Model {
    std::vector<std::string> updates, roots;
    std::map<std::string, std::string> parentOf;  // child -> its root

    static void remove(std::vector<std::string>& v, const std::string& n) { v.erase(std::remove(v.begin(), v.end(), n), v.end()); }
    std::vector<std::string> childrenOf(const std::string& r) const {
        std::vector<std::string> out;
        for (auto& [c, p] : parentOf)
            if (p == r) out.push_back(c);
        return out;
    }
};

std::vector<std::string> updatesIn(const std::vector<std::string>& journal) {
    std::vector<std::string> out;
    for (const std::string& l : journal)
        if (l.size() > 7 && l.compare(l.size() - 7, 7, ":update") == 0) out.push_back(l.substr(0, l.size() - 7));
    return out;
}

TEST(Holes, HooksAndRootsKeepTheirOrderThroughDestroysSwitchesAndReparenting) {
    TestWorld t;
    std::string objects;
    Model m;
    for (int i = 0; i < 30; ++i) {
        const std::string n = "O" + std::to_string(i);
        objects += std::string(i ? "," : "") + R"({"name": ")" + n + R"(", "components": [{"type": "Recorder", "label": ")" + n + R"("}]})";
        m.updates.push_back(n);
        m.roots.push_back(n);
    }
    ASSERT_TRUE(t.openScene(R"({"objects": [)" + objects + "]}")) << joined(t.problems);
    t.step();

    std::mt19937 rng(11);
    auto pick = [&](const std::vector<std::string>& v) { return v[std::uniform_int_distribution<size_t>(0, v.size() - 1)(rng)]; };
    std::vector<std::string> off, dying;
    int made = 30;
    for (int frame = 0; frame < 80; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        // Destroy a root (taking its children) or a child, as often as objects come.
        for (int k = 0; k < 2 && m.roots.size() > 4; ++k) {
            const std::string n = pick(m.roots);
            if (std::count(dying.begin(), dying.end(), n)) continue;
            t.world().destroy(*t.find(n));
            dying.push_back(n);
        }
        if (frame % 3 == 0) {
            const std::string n = pick(m.updates);
            GameObject* o = nullptr;
            for (const std::string& r : m.roots)
                if (!o && r == n) o = t.find(r);
            if (!o && m.parentOf.count(n)) o = t.find(m.parentOf[n] + "/" + n);
            ASSERT_NE(o, nullptr) << n;
            o->getComponent<Recorder>()->setEnabled(false);
            Model::remove(m.updates, n);
            off.push_back(n);
        }
        if (frame % 4 == 1 && !off.empty()) {
            const std::string n = off.front();
            off.erase(off.begin());
            GameObject* o = m.parentOf.count(n) ? t.find(m.parentOf[n] + "/" + n) : t.find(n);
            if (o) {
                o->getComponent<Recorder>()->setEnabled(true);
                m.updates.push_back(n);
            }
        }
        // A new root every frame, made between frames: it starts in the next one.
        const std::string fresh = "O" + std::to_string(made++);
        GameObject& g = t.world().createObject(fresh);
        g.addComponent<Recorder>()->label = fresh;
        m.roots.push_back(fresh);
        m.updates.push_back(fresh);
        // A childless root goes under another root, or a child becomes a root again.
        if (frame % 5 == 2) {
            const std::string c = pick(m.roots), p = pick(m.roots);
            if (c != p && m.childrenOf(c).empty() && !std::count(dying.begin(), dying.end(), c) &&
                !std::count(dying.begin(), dying.end(), p)) {
                t.find(c)->node().setParent(&t.find(p)->node());
                Model::remove(m.roots, c);
                m.parentOf[c] = p;
            }
        } else if (frame % 5 == 4 && !m.parentOf.empty()) {
            auto [c, p] = *m.parentOf.begin();
            if (!std::count(dying.begin(), dying.end(), p)) {
                t.find(p + "/" + c)->node().setParent(nullptr);
                m.parentOf.erase(c);
                m.roots.push_back(c);
            }
        }

        t.journal.clear();
        t.step();
        ASSERT_EQ(joined(updatesIn(t.journal)), joined(m.updates));

        // What was destroyed went at the end of that frame, children included.
        for (const std::string& n : dying) {
            for (const std::string& c : m.childrenOf(n)) {
                Model::remove(m.updates, c);
                off.erase(std::remove(off.begin(), off.end(), c), off.end());
                m.parentOf.erase(c);
            }
            Model::remove(m.roots, n);
            Model::remove(m.updates, n);
            off.erase(std::remove(off.begin(), off.end(), n), off.end());
            EXPECT_EQ(t.find(n), nullptr) << n;
        }
        dying.clear();
        std::vector<std::string> roots;
        for (auto* r : t.world().roots()) roots.push_back(r->name());
        ASSERT_EQ(joined(roots), joined(m.roots));
    }
    EXPECT_TRUE(t.problems.empty()) << joined(t.problems);
}

}  // namespace
}  // namespace sendero::testing
