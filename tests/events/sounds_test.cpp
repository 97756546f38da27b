// Trigger sounds and footsteps, on the real physics: which entries sound what, that every
// entry sounds again, that a loop restarts; footsteps by surface tag, their timing with
// its two-step start, the 10 m ray, the 0.5 m/s threshold, and scene data that lacks parts.
#include "support/test_world.h"

#include "common/components.h"
#include "host/audio/openal_audio.h"
#include "host/physics/bullet_physics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace sendero::testing {
namespace {

/// A 16-bit mono WAV of a 0.3 s clip: `toneSeconds` of 440 Hz, then silence.
std::string wav(double toneSeconds = 0.3) {
    // At 48000 Hz the 0.3 s make 14400 samples, whatever toneSeconds is. The vector starts zeroed,
    // so the part after the tone is silence without being written.
    const int rate = 48000;
    std::vector<int16_t> s(size_t(0.3 * rate));
    for (size_t i = 0; i < s.size() && double(i) < toneSeconds * rate; ++i)
        s[i] = int16_t(16000 * std::sin(2 * M_PI * 440 * double(i) / rate));
    std::string out;
    // Appends the lowest n bytes of v, least significant first, as RIFF files store their numbers:
    // put(16, 4) gives 16, 0, 0, 0.
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) out.push_back(char((v >> (8 * i)) & 0xff));
    };
    const uint32_t bytes = uint32_t(s.size() * 2);
    out += "RIFF";
    // The RIFF size leaves out its own first 8 bytes. The 36 is 4 for "WAVE", 24 for the format
    // chunk and 8 for the data chunk's header; with 28800 bytes of samples the field holds 28836.
    put(36 + bytes, 4);
    out += "WAVEfmt ";
    // In order: chunk size, PCM, one channel, sample rate, bytes per second, bytes per sample
    // frame and bits per sample. The rate * 2 and the 2 after it follow from 16-bit mono and must
    // change with the format.
    put(16, 4), put(1, 2), put(1, 2), put(rate, 4), put(rate * 2, 4), put(2, 2), put(16, 2);
    out += "data";
    put(bytes, 4);
    for (int16_t v : s) put(uint16_t(v), 2);
    return out;
}

// One reported sound. frame is the world's frame number when the report came in, or -1 if there
// was no world to ask, and tests use it to check timing.
struct Heard {
    std::string object, clip;
    bool oneShot, loop;
    int frame;
};

/// A one-scene game on Bullet whose sound events (the silent stand-in's, as the trace
/// gets them) and error lines are kept; optionally heard through a loopback device.
class SoundWorld final : public host::WorldEvents {
public:
    // Without loopback, audio stays null and the sounds arrive through the WorldEvents override
    // instead. With it, the device's callback feeds the same sound method, so the tests read one
    // list either way. A one-shot is reported as not looping even when its source's loop flag is
    // set.
    explicit SoundWorld(bool loopback = false) {
        app::registerAll(registry);
        if (loopback) {
            std::string why;
            audio = host::OpenAlAudio::openLoopback(
                [this](const AudioSource& s, const ClipRef& c, bool oneShot) {
                    sound(s.gameObject().path(), c.path, oneShot, !oneShot && s.loop);
                },
                why);
            EXPECT_TRUE(audio) << why;
        }
        for (const char* n : {"hit", "loop", "metal", "madera", "concreto", "terreno", "a", "b", "c"})
            dir.write(std::string("sounds/") + n + ".wav", wav());
        dir.write("sounds/marker.wav", wav(0.1));
    }
    // The world has to go first. problems, errors and heard are declared after it and would
    // otherwise be destroyed before it, leaving a report made during its teardown to write into
    // dead vectors.
    ~SoundWorld() override { world.reset(); }

    // The files must be on disk before Content::open reads the folder, and physics and world are
    // then built on the content. On false, problems may say why; after a failed Content::open
    // there is no world, so a test must not step.
    bool open(const std::string& objects) {
        dir.write("catalogue.json", R"({"scenes": [{"name": "Test"}]})");
        dir.write("scenes/Test.json", R"({"objects": [)" + objects + "]}");
        content = host::Content::open(dir.path(), registry, problems);
        if (!content) return false;
        physics = std::make_unique<host::BulletPhysics>(content.get());
        host::WorldSetup s;
        s.registry = &registry;
        s.content = content.get();
        s.physics = physics.get();
        s.audio = audio.get();
        s.events = this;
        world = std::make_unique<host::GameWorld>(s);
        return world->openScene(0);
    }
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) world->runFrame(dt);
    }
    // Throws instead of returning null, so a mistyped path ends the test with the path in the
    // message and callers can chain on the reference. get, behaviour and field fail in the same
    // way.
    GameObject& find(const std::string& path) {
        GameObject* o = world->find(path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    template <class T> T& get(const std::string& path) {
        T* c = find(path).getComponent<T>();
        if (!c) throw std::runtime_error("no component on " + path);
        return *c;
    }
    // Looks the component up by its registered class name, which lets the tests reach FootStep
    // without including a header for it. If several match, the first one is returned.
    Component& behaviour(const std::string& path, const std::string& cls) {
        for (Component* c : find(path).components())
            if (c->classInfo().name == cls) return *c;
        throw std::runtime_error("no " + cls + " on " + path);
    }
    /// A field as the state dump shows it (private ones included).
    Json field(Component& c, const char* name) {
        const FieldInfo* f = c.classInfo().field(name);
        if (!f) throw std::runtime_error(std::string("no field ") + name);
        return fieldToJson(*f, c.classInfo().base(c));
    }

    // Lines that are not errors are dropped, so tests can demand an exact list of errors. The text
    // is copied into a string because a string_view does not own its characters.
    void log(bool error, std::string_view t) override {
        if (error) errors.emplace_back(t);
    }
    void scene(const std::string&, int, int, double) override {}
    void quit() override {}
    void hostError(std::string_view t) override { problems.emplace_back(t); }
    void sound(const std::string& object, const std::string& clip, bool oneShot, bool loop) override {
        heard.push_back({object, clip, oneShot, loop, world ? world->frame() : -1});
    }

    double dt = 1.0 / 72.0;
    // Members are destroyed from the bottom up. The setup hands the world raw pointers to
    // registry, audio, content and physics, so these must stay declared above it, and content
    // above the physics built on it.
    TempDir dir;
    Registry registry;
    std::unique_ptr<host::OpenAlAudio> audio;
    std::unique_ptr<host::Content> content;
    std::unique_ptr<host::BulletPhysics> physics;
    std::unique_ptr<host::GameWorld> world;
    std::vector<std::string> problems, errors;
    std::vector<Heard> heard;
};

// ---------------------------------------------------------------------------
// Trigger sounds

/// A trigger volume with an audio source (own clip "loop") and one member playing "hit";
/// bodies overlap it from the start, so the first physics step enters them.
std::string volumeScene(const std::string& cls, const std::vector<std::string>& bodyTags, bool withSource = true) {
    // The 2 m box and the bodies all sit at the origin, and gravity is off so that the bodies stay
    // inside until a test moves them. The source's clip differs from Sound, which lets a test tell
    // from the clip name which one was played.
    std::string s = R"({"name": "Volume", "components": [{"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]},)";
    if (withSource) s += R"({"type": "AudioSource", "clip": {"clip": "sounds/loop.wav"}},)";
    s += R"({"type": ")" + cls + R"(", "Sound": {"clip": "sounds/hit.wav"}}]})";
    for (size_t i = 0; i < bodyTags.size(); ++i)
        s += R"(, {"name": "Body)" + std::to_string(i) + R"(", "tag": ")" + bodyTags[i] + R"(", "position": [0, 0, 0],
                "components": [{"type": "SphereCollider", "radius": 0.2}, {"type": "RigidBody", "useGravity": false}]})";
    return s;
}

struct EntryCase {
    const char* cls;
    const char* tag;
    int sounds;  ///< on one entry
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the struct's namespace.
// Without it a failure would print the case as raw bytes.
void PrintTo(const EntryCase& c, std::ostream* os) { *os << std::string(c.cls) + " " + c.tag; }

class EntryTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EntryTest, SoundsForItsTagOnly) {
    const EntryCase& c = GetParam();
    SoundWorld w;
    ASSERT_TRUE(w.open(volumeScene(c.cls, {c.tag}))) << w.problems[0];
    // The body stays inside after entering in frame 1, so frames 2 and 3 would expose a class that
    // sounds while a body stays and not just when it enters.
    w.step(4);
    ASSERT_EQ(int(w.heard.size()), c.sounds);
    // Cases that expect silence end here, as heard is empty and has no first entry to read.
    if (!c.sounds) return;
    const Heard& h = w.heard[0];
    EXPECT_EQ(h.object, "Volume");
    EXPECT_EQ(h.frame, 1) << "the first physics step runs in frame 1";
    if (std::string(c.cls) == "TriggerSoundLoop") {
        EXPECT_EQ(h.clip, "sounds/loop.wav") << "the source's own clip, not Sound";
        EXPECT_FALSE(h.oneShot);
        EXPECT_TRUE(h.loop);
        // The scene never sets loop on the source, so the flag found here was switched on by the
        // behaviour.
        EXPECT_TRUE(w.get<AudioSource>("Volume").loop);
    } else {
        EXPECT_EQ(h.clip, "sounds/hit.wav");
        EXPECT_TRUE(h.oneShot);
        EXPECT_FALSE(w.get<AudioSource>("Volume").loop) << "a one-shot leaves the source as it is";
    }
    EXPECT_TRUE(w.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Members, EntryTest,
    ::testing::Values(EntryCase{"TriggerSound", "Untagged", 1}, EntryCase{"TriggerSound", "Player", 1},
                      EntryCase{"TriggerSoundLoop", "Untagged", 1}, EntryCase{"TriggerSoundLoop", "cuca", 1},
                      EntryCase{"TriggerSoundtag", "ruido", 1}, EntryCase{"TriggerSoundtag", "Ruido", 0},
                      EntryCase{"TriggerSoundtag", "cuca", 0}, EntryCase{"TriggerSoundtag3", "cuca", 1},
                      EntryCase{"TriggerSoundtag3", "Cuca", 0}, EntryCase{"TriggerSoundtag3", "ruido", 0},
                      EntryCase{"TriggerSoundtagPlayer", "Player", 1}, EntryCase{"TriggerSoundtagPlayer", "player", 0},
                      EntryCase{"TriggerSoundtagPlayer", "Player ", 0}, EntryCase{"TriggerSoundtagPlayer", "Untagged", 0}),
    [](const auto& p) {
        std::string n = std::string(p.param.cls) + "_" + p.param.tag;
        // GoogleTest accepts only letters, digits and underscores in these names. "Player " with
        // its trailing space is case 12 and becomes TriggerSoundtagPlayer_Player_12; the index
        // keeps names apart even if two tags come out the same. The cast is needed because isalnum
        // is undefined for negative char values.
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n + std::to_string(p.index);
    });

TEST(TriggerSound, TwoCollidersEnteringInOneFrameSoundTwice) {
    SoundWorld w;
    ASSERT_TRUE(w.open(volumeScene("TriggerSound", {"Untagged", "Untagged"})));
    w.step(4);
    ASSERT_EQ(w.heard.size(), 2u);
    EXPECT_EQ(w.heard[0].frame, w.heard[1].frame);
    EXPECT_TRUE(w.heard[0].oneShot && w.heard[1].oneShot);
}

TEST(TriggerSound, TheTwoOneShotsOverlapWhenHeard) {
    SoundWorld w(true);
    ASSERT_TRUE(w.open(volumeScene("TriggerSound", {"Untagged", "Untagged"}) +
                       R"(, {"name": "Ear", "position": [0, 0, -1], "components": [{"type": "Camera"}]})"));
    w.step(4);
    ASSERT_EQ(w.heard.size(), 2u);
    // Only frames 1 to 3 have run since the entry, about 0.04 s of a 0.3 s clip, so both sounds
    // must still be playing. A count of one would mean that the second had cut off the first.
    EXPECT_EQ(w.audio->voices(), 2u);
}

/// Moves a body out of the volume and back, one entry more.
void reenter(SoundWorld& w, const std::string& body) {
    // 50 m up is far outside the 2 m box. The three frames before the return let physics notice
    // that the body has left; without them the move back might not count as a new entry.
    w.find(body).node().setPosition(Vec3(0, 50, 0));
    w.step(3);
    w.find(body).node().setPosition(Vec3(0, 0, 0));
    w.step(3);
}

TEST(TriggerSound, EveryEntrySoundsAgainAndLeavingDoesNothing) {
    // Both classes react to the tag Player, so one scene serves them. The count goes 1 on entry, 1
    // after leaving, 2 on return and 3 after another round.
    for (const char* cls : {"TriggerSound", "TriggerSoundtagPlayer"}) {
        SoundWorld w;
        ASSERT_TRUE(w.open(volumeScene(cls, {"Player"})));
        w.step(4);
        ASSERT_EQ(w.heard.size(), 1u) << cls;
        w.find("Body0").node().setPosition(Vec3(0, 50, 0));
        w.step(3);
        EXPECT_EQ(w.heard.size(), 1u) << cls << ": leaving sounds nothing";
        w.find("Body0").node().setPosition(Vec3(0, 0, 0));
        w.step(3);
        EXPECT_EQ(w.heard.size(), 2u) << cls << ": no once-only latch";
        reenter(w, "Body0");
        EXPECT_EQ(w.heard.size(), 3u) << cls << ": nor a cool-down";
    }
}

TEST(TriggerSoundLoop, ASecondEntryRestartsTheLoopFromTheBeginning) {
    SoundWorld w(true);
    // The own clip: 0.1 s of tone, then 0.2 s of silence.
    std::string scene = volumeScene("TriggerSoundLoop", {"Untagged"});
    // 15 is the length of "sounds/loop.wav". The text occurs once, as the clip of the source, so
    // Sound keeps its own file.
    scene.replace(scene.find("sounds/loop.wav"), 15, "sounds/marker.wav");
    ASSERT_TRUE(w.open(scene + R"(, {"name": "Ear", "position": [0, 0, -1], "components": [{"type": "Camera"}]})"));
    w.step(4);
    ASSERT_EQ(w.heard.size(), 1u);
    const int rate = w.audio->sampleRate();
    // Root mean square over a time window, against a threshold of 0.05. The mix holds two values
    // per sample frame, hence the factors of 2: at 48000 Hz, 0.01 s to 0.09 s covers about values
    // 960 to 8640. The window must lie inside the rendered mix, because the indices are not
    // checked.
    auto loud = [&](const std::vector<float>& mix, double from, double to) {
        double sum = 0;
        for (size_t i = size_t(from * rate) * 2; i < size_t(to * rate) * 2; ++i) sum += double(mix[i]) * mix[i];
        return std::sqrt(sum / ((to - from) * rate * 2)) > 0.05;
    };
    // Rendering 0.15 s takes in the tone and the first part of the silence. The windows keep 0.01
    // s away from the tone's end at 0.1 s, so a small offset in the output does not upset the
    // result.
    auto mix = w.audio->render(int(0.15 * rate));
    EXPECT_TRUE(loud(mix, 0.01, 0.09));
    EXPECT_FALSE(loud(mix, 0.11, 0.15));

    w.find("Body0").node().setPosition(Vec3(0, 50, 0));
    w.step(3);
    EXPECT_TRUE(w.get<AudioSource>("Volume").isPlaying()) << "leaving leaves it looping";
    w.find("Body0").node().setPosition(Vec3(0, 0, 0));
    w.step(3);
    ASSERT_EQ(w.heard.size(), 2u);
    EXPECT_TRUE(w.heard[1].loop);
    // Had the loop simply gone on, this render would cover 0.15 s to 0.3 s of the clip, which is
    // all silence. Hearing the tone at its beginning therefore proves the restart.
    mix = w.audio->render(int(0.15 * rate));
    EXPECT_TRUE(loud(mix, 0.01, 0.09)) << "the clip starts over instead of going on at 0.15 s";
    EXPECT_EQ(w.audio->voices(), 1u) << "restarted, not doubled";
}

TEST(TriggerSound, AVolumeWithoutAnAudioSourceSaysSoOnceAndStops) {
    SoundWorld w;
    ASSERT_TRUE(w.open(volumeScene("TriggerSound", {"Untagged"}, false)));
    w.step(4);
    // A second entry after the failure: a behaviour still running would log its error again and
    // make the count 2.
    reenter(w, "Body0");
    ASSERT_EQ(w.errors.size(), 1u);
    EXPECT_NE(w.errors[0].find("TriggerSound on Volume"), std::string::npos) << w.errors[0];
    EXPECT_NE(w.errors[0].find("no AudioSource on this object"), std::string::npos) << w.errors[0];
    EXPECT_TRUE(w.heard.empty());
}

// ---------------------------------------------------------------------------
// Footsteps

struct Walker {
    // This JSON text goes straight into the FootStep component. Each array holds a single,
    // differently named clip, so the clip heard tells which array was chosen. An empty string
    // leaves all the arrays out.
    std::string arrays = R"("SonidoMetal": [{"clip": "sounds/metal.wav"}], "SonidoMadera": [{"clip": "sounds/madera.wav"}],
        "SonidoConcreto": [{"clip": "sounds/concreto.wav"}], "SonidoTerreno": [{"clip": "sounds/terreno.wav"}])";
    std::string floorTag = "Untagged";
    float height = 1;  ///< of the player's node over the floor's top
    bool capsule = true, source = true;
};

/// A player over a 20 m floor whose top is at y = 0.
std::string walkerScene(const Walker& k) {
    std::string comps;
    if (k.capsule) comps += R"({"type": "CharacterCapsule", "height": 1.8, "radius": 0.3},)";
    if (k.source) comps += R"({"type": "AudioSource"},)";
    // FootStep comes last and ends without a comma, so the list stays valid JSON whichever of the
    // two parts before it are left out.
    comps += R"({"type": "FootStep")" + (k.arrays.empty() ? "" : ", " + k.arrays) + "}";
    // The floor box is 1 m high and centred at y = -0.5, which puts its top at 0. The player's y
    // is then its height over the surface, as the ray tests need.
    return R"({"name": "Floor", "tag": ")" + k.floorTag + R"(", "position": [0, -0.5, 0],
                "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
              {"name": "Player", "tag": "Player", "position": [0, )" +
           std::to_string(k.height) + R"(, 0], "components": [)" + comps + "]}";
}

/// Runs frames with the capsule reporting `grounded` and `velocity` in each of them.
void walk(SoundWorld& w, int frames, Vec3 velocity, bool grounded = true) {
    for (int i = 0; i < frames; ++i) {
        // The values are set again before each frame, so one that changes during a frame does not
        // carry over into the next. The null check lets the cases without a capsule use this
        // helper too.
        if (auto* c = w.find("Player").getComponent<CharacterCapsule>()) {
            c->grounded = grounded;
            c->lastVelocity = velocity;
        }
        w.step();
    }
}

struct SurfaceCase {
    const char* tag;
    const char* clip;
};

void PrintTo(const SurfaceCase& c, std::ostream* os) { *os << c.tag; }

class SurfaceTest : public ::testing::TestWithParam<SurfaceCase> {};

// Two frames give two sounds because the first two steps come on consecutive frames. The tag must
// match exactly: "Metal" and "MADERA" fall back to the SonidoTerreno clips, like any tag here
// other than the three known ones.
TEST_P(SurfaceTest, TheSurfaceTagChoosesTheClips) {
    Walker k;
    k.floorTag = GetParam().tag;
    SoundWorld w;
    ASSERT_TRUE(w.open(walkerScene(k))) << w.problems[0];
    walk(w, 2, Vec3(1, 0, 0));
    ASSERT_EQ(w.heard.size(), 2u);
    for (const Heard& h : w.heard) {
        EXPECT_EQ(h.object, "Player");
        EXPECT_EQ(h.clip, GetParam().clip);
        EXPECT_FALSE(h.oneShot) << "a footstep restarts the source, cutting the one before";
        EXPECT_FALSE(h.loop);
    }
    EXPECT_TRUE(w.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Tags, SurfaceTest,
                         ::testing::Values(SurfaceCase{"metal", "sounds/metal.wav"},
                                           SurfaceCase{"madera", "sounds/madera.wav"},
                                           SurfaceCase{"concreto", "sounds/concreto.wav"},
                                           SurfaceCase{"Metal", "sounds/terreno.wav"},
                                           SurfaceCase{"MADERA", "sounds/terreno.wav"},
                                           SurfaceCase{"Untagged", "sounds/terreno.wav"},
                                           SurfaceCase{"Player", "sounds/terreno.wav"}),
                         [](const auto& p) { return std::string(p.param.tag); });

TEST(FootStep, TheFirstTwoStepsComeOnConsecutiveFramesThenTheDrawnWaitsSeparateThem) {
    SoundWorld w;
    ASSERT_TRUE(w.open(walkerScene({})));
    const int frames = 400;
    walk(w, frames, Vec3(0, 0, 1.5f));

    // The same draws from the same seed: the wait drawn at a step, then the clip index.
    host::SeededRandom r(1);
    // The loop below replays the timer. Frame 0 is at 1/72, past next = 0, so it steps and sets
    // next to 1/72 plus a delay still at 0. Frame 1 is past that and steps as well; only then does
    // the first drawn wait apply.
    std::vector<int> want;
    float next = 0, delay = 0;
    for (int f = 0; f < frames; ++f) {
        // Kept in single precision on purpose of the comparison: a different rounding of t could
        // move an expected step by one frame.
        const float t = float((f + 1) * w.dt);
        if (!(t > next)) continue;
        want.push_back(f);
        next = t + delay;
        delay = r.range(0.25f, 0.5f);
        // The index is not used, as the array holds one clip, but the draw stands for the
        // component's own. Leaving it out would shift the sequence, and the later waits would no
        // longer match.
        r.range(0, 1);
    }
    std::vector<int> got;
    for (const Heard& h : w.heard) got.push_back(h.frame);
    EXPECT_EQ(got, want);
    // 400 frames are about 5.6 s, enough for more than ten steps even at the longest wait. As an
    // assertion it also guards the two fixed indices below.
    ASSERT_GE(got.size(), 10u);
    EXPECT_EQ(got[0], 0);
    EXPECT_EQ(got[1], 1);
    for (size_t i = 2; i < got.size(); ++i) {
        const double gap = (got[i] - got[i - 1]) * w.dt;
        EXPECT_GT(gap, 0.25) << "step " << i;
        // A step falls on the first frame after its wait has run out, so the gap can exceed the
        // drawn 0.5 s by up to one frame, about 0.514 s in all. The 1e-9 allows for rounding.
        EXPECT_LE(gap, 0.5 + w.dt + 1e-9) << "step " << i;
    }
}

struct MotionCase {
    const char* name;
    Vec3 velocity;
    bool grounded;
    bool sounds;
};

void PrintTo(const MotionCase& c, std::ostream* os) { *os << c.name; }

class MotionTest : public ::testing::TestWithParam<MotionCase> {};

// The limit is strict: exactly 0.5 m/s stays silent, in either direction, and 0.51 sounds. The
// case moving only along y shows that vertical speed counts too, as long as the capsule is
// grounded.
TEST_P(MotionTest, OnlyGroundedMotionFasterThanHalfAMetrePerSecondSteps) {
    const MotionCase& c = GetParam();
    SoundWorld w;
    ASSERT_TRUE(w.open(walkerScene({})));
    walk(w, 60, c.velocity, c.grounded);
    EXPECT_EQ(!w.heard.empty(), c.sounds);
    if (c.sounds) return;
    Component& fs = w.behaviour("Player", "FootStep");
    EXPECT_EQ(w.field(fs, "NextPlay"), Json(0.0)) << "the timer is left as it was";
    EXPECT_EQ(w.field(fs, "delayTime"), Json(0.0));
    // Walking after standing steps at once.
    walk(w, 1, Vec3(1, 0, 0));
    ASSERT_EQ(w.heard.size(), 1u);
    EXPECT_EQ(w.heard[0].frame, 60);
}

INSTANTIATE_TEST_SUITE_P(Speeds, MotionTest,
                         ::testing::Values(MotionCase{"Still", Vec3(0), true, false},
                                           MotionCase{"ExactlyHalfAlongX", Vec3(0.5f, 0, 0), true, false},
                                           MotionCase{"ExactlyHalfBackwards", Vec3(0, 0, -0.5f), true, false},
                                           MotionCase{"JustOverHalf", Vec3(0.51f, 0, 0), true, true},
                                           MotionCase{"FastButAirborne", Vec3(3, 0, 0), false, false},
                                           MotionCase{"SlidingDownGrounded", Vec3(0, -0.6f, 0), true, true}),
                         ByName());

struct RayCase {
    const char* name;
    float height;
    bool sounds;
};

void PrintTo(const RayCase& c, std::ostream* os) { *os << c.name; }

class RayTest : public ::testing::TestWithParam<RayCase> {};

// The capsule claims to be grounded at any height, so only the ray can silence the steps. The
// cases at 9.9 m and 10.2 m enclose the limit without sitting on it.
TEST_P(RayTest, TheSurfaceMustBeWithinTenMetresBelow) {
    Walker k;
    k.height = GetParam().height;
    SoundWorld w;
    ASSERT_TRUE(w.open(walkerScene(k)));
    walk(w, 30, Vec3(1, 0, 0), true);  // grounded as the capsule claims, whatever is below
    EXPECT_EQ(!w.heard.empty(), GetParam().sounds);
    if (!GetParam().sounds) {
        // Finding no surface must not use up a step: the timer stays at 0, so the next frame tries
        // again.
        EXPECT_EQ(w.field(w.behaviour("Player", "FootStep"), "NextPlay"), Json(0.0));
    }
}

INSTANTIATE_TEST_SUITE_P(Heights, RayTest,
                         ::testing::Values(RayCase{"OneMetre", 1, true}, RayCase{"NinePointNine", 9.9f, true},
                                           RayCase{"TenPointTwo", 10.2f, false}, RayCase{"Thirty", 30, false}),
                         ByName());

TEST(FootStep, EveryClipOfTheArrayIsChosenAndNoOther) {
    Walker k;
    k.arrays = R"("SonidoTerreno": [{"clip": "sounds/a.wav"}, {"clip": "sounds/b.wav"}, {"clip": "sounds/c.wav"}],
                  "SonidoMetal": [{"clip": "sounds/metal.wav"}], "SonidoMadera": [{"clip": "sounds/madera.wav"}],
                  "SonidoConcreto": [{"clip": "sounds/concreto.wav"}])";
    SoundWorld w;
    ASSERT_TRUE(w.open(walkerScene(k)));
    // 1080 frames are 15 s. With waits averaging about 0.38 s that makes roughly 40 steps, enough
    // draws for each of the three clips to turn up.
    walk(w, 72 * 15, Vec3(1, 0, 0));
    std::set<std::string> clips;
    for (const Heard& h : w.heard) clips.insert(h.clip);
    EXPECT_GT(w.heard.size(), 30u);
    // Comparing whole sets checks both halves of the claim: a clip never drawn would be missing,
    // and one from another surface's array would be extra.
    EXPECT_EQ(clips, (std::set<std::string>{"sounds/a.wav", "sounds/b.wav", "sounds/c.wav"}));
}

// line is the full error text, compared as the only entry in the list. With both parts missing
// there must still be one line that names them both.
struct MissingCase {
    const char* name;
    bool capsule, source;
    const char* line;
};

void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }

class MissingPartTest : public ::testing::TestWithParam<MissingCase> {};

TEST_P(MissingPartTest, SaysSoOnceAtStartAndStaysSilent) {
    const MissingCase& c = GetParam();
    Walker k;
    k.capsule = c.capsule;
    k.source = c.source;
    SoundWorld w;
    ASSERT_TRUE(w.open(walkerScene(k)));
    walk(w, 120, Vec3(1, 0, 0));
    EXPECT_TRUE(w.heard.empty());
    EXPECT_EQ(w.errors, std::vector<std::string>{c.line});
    // Unlike TriggerSound without a source, which fails when it tries to play, a missing part is
    // noticed at start here and the component stays enabled.
    EXPECT_TRUE(w.behaviour("Player", "FootStep").enabled()) << "nothing failed; it just has nothing to do";
}

INSTANTIATE_TEST_SUITE_P(
    Parts, MissingPartTest,
    ::testing::Values(
        MissingCase{"NoCapsule", false, true, "FootStep on Player: no CharacterCapsule on this object; it plays no footsteps"},
        MissingCase{"NoSource", true, false, "FootStep on Player: no AudioSource on this object; it plays no footsteps"},
        MissingCase{"Neither", false, false,
                    "FootStep on Player: no CharacterCapsule and no AudioSource on this object; it plays no footsteps"}),
    ByName());

TEST(FootStep, EmptyOrUnsetArraysAreNamedOnceAndTheirSurfacesStepSilently) {
    Walker k;
    k.floorTag = "metal";
    // Two ways of having no clip: SonidoMetal is an empty array and SonidoMadera is not given at
    // all. Both must appear in the same single error line.
    k.arrays = R"("SonidoMetal": [], "SonidoConcreto": [{"clip": "sounds/concreto.wav"}],
                  "SonidoTerreno": [{"clip": "sounds/terreno.wav"}])";
    SoundWorld w;
    ASSERT_TRUE(w.open(walkerScene(k)));
    walk(w, 120, Vec3(1, 0, 0));
    EXPECT_TRUE(w.heard.empty());
    EXPECT_EQ(w.errors, std::vector<std::string>{"FootStep on Player: SonidoMetal, SonidoMadera hold no clip; walking "
                                                 "on their surfaces is silent"});
    // Changing the tag while the game runs shows that the surface is looked up as the player
    // walks, not remembered from the start, and that the silent arrays did not stop the component.
    w.find("Floor").setTag("concreto");
    walk(w, 60, Vec3(1, 0, 0));
    ASSERT_FALSE(w.heard.empty());
    EXPECT_EQ(w.heard[0].clip, "sounds/concreto.wav");
    EXPECT_EQ(w.errors.size(), 1u);
}

}  // namespace
}  // namespace sendero::testing
