// Audio: clips decoded once at load (undecodable ones are content problems), and the
// OpenAL layer heard through a loopback device: one-shots sound and overlap, play()
// restarts, loops wrap, distance and direction shape the mix, and every start is
// reported the same way with or without a device.
#include "support/test_world.h"

#include "common/components.h"
#include "host/audio/clip.h"
#include "host/audio/openal_audio.h"
#include "host/content.h"
#include "host/scene_builder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace sendero::testing {
namespace {

namespace fs = std::filesystem;

// Checks audio from two sides. Clip tests hand files or raw bytes to the decoder and compare
// samples or the refusal text; loopback tests play sources in a small game world, pull the mix out
// with render() and measure its loudness over time windows. AudioWorld joins the two: open()
// builds a scene from JSON, step() runs game frames, and render() moves the sound on. Game time
// and sound time are therefore separate, and a test must advance whichever one its check depends
// on. Riff builds the unusual WAV layouts, and badClips() pairs broken input with the message
// expected.
constexpr int kRate = 48000;

// A device test opens the null driver, never a sound card, however the tests are started
// (before anything here touches the sound library, which reads this once).
[[maybe_unused]] const bool kNullDriver = ::setenv("ALSOFT_DRIVERS", "null", 0) == 0;

/// A 16-bit PCM WAV file.
std::string wav(int rate, int channels, const std::vector<int16_t>& samples) {
    std::string out;
    // Writes the lowest byte first, as RIFF requires, whatever the host's byte order: 48000 is
    // 0xBB80 and goes out as 80 BB 00 00.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&](uint32_t v) {
        for (int i = 0; i < 2; ++i) out.push_back(char((v >> (8 * i)) & 0xff));
    };
    const uint32_t bytes = uint32_t(samples.size() * 2);
    out += "RIFF";
    // The RIFF size counts what follows it: 4 bytes of WAVE, 24 of format chunk with its header
    // and 8 of data header make 36, plus the samples. One mono sample gives 38.
    u32(36 + bytes);
    out += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(uint32_t(channels));
    u32(uint32_t(rate));
    // Bytes per second, then below it bytes per frame, both for two-byte samples: 48000 Hz mono
    // gives 96000 and 2. They must agree with the rate, channels and bit depth written around
    // them.
    u32(uint32_t(rate * channels * 2));
    u16(uint32_t(channels * 2));
    u16(16);
    out += "data";
    u32(bytes);
    // The cast keeps the bit pattern of negative samples, so -2 becomes 0xFFFE and is written as
    // FE FF.
    for (int16_t s : samples) u16(uint16_t(s));
    return out;
}

/// A mono 440 Hz tone of `toneSeconds` at half scale, then silence up to `seconds`.
std::vector<int16_t> tone(double seconds, double toneSeconds) {
    // The vector starts zeroed, so whatever the loop doesn't reach is the silence. tone(0.3, 0.1)
    // holds 14400 samples, of which the first 4800 carry the tone. If toneSeconds is the longer of
    // the two, the size stops the loop.
    std::vector<int16_t> s(size_t(seconds * kRate));
    for (size_t i = 0; i < s.size() && double(i) < toneSeconds * kRate; ++i)
        s[i] = int16_t(16384 * std::sin(2 * M_PI * 440 * double(i) / kRate));
    return s;
}

/// Root mean square of both channels over [from, to) seconds of a stereo render.
float rms(const std::vector<float>& mix, double from, double to, int channel = -1) {
    // The mix is interleaved stereo, so half its size is its length in frames. Clamping the end to
    // that keeps a window that runs past the render from reading outside it; 0.01 s starts at
    // frame 480.
    size_t a = size_t(from * kRate), b = std::min(size_t(to * kRate), mix.size() / 2);
    double sum = 0;
    size_t n = 0;
    for (size_t i = a; i < b; ++i)
        for (int c = 0; c < 2; ++c)
            if (channel < 0 || channel == c) {
                // Frame i has its left sample at 2i and its right at 2i + 1. The default channel
                // of -1 takes both, 0 just the left and 1 just the right.
                sum += double(mix[2 * i + size_t(c)]) * mix[2 * i + size_t(c)];
                ++n;
            }
    // An empty window gives 0, the same as silence, so a check for quiet must use a window that
    // lies inside the render.
    return n ? float(std::sqrt(sum / double(n))) : 0.0f;
}

// One reported start of a sound. The defaulted comparison covers the five fields, frame included,
// so whole lists can be compared and a start reported a frame late counts as different.
struct Heard {
    std::string object, clip;
    bool oneShot, loop;
    int frame;
    bool operator==(const Heard&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Heard& h) {
    return os << h.object << " " << h.clip << (h.oneShot ? " oneshot" : " play") << (h.loop ? " loop" : "") << " @"
              << h.frame;
}

/// A one-scene game with clips in sounds/ and either the loopback device or no audio
/// system at all (the world's silent stand-in).
class AudioWorld final : public host::WorldEvents {
public:
    // Writes the two clips here, before open() can load a scene that refers to them. Without
    // loopback, audio stays null and the world reports starts through sound() instead of the
    // callback given here.
    explicit AudioWorld(bool loopback = true) {
        app::registerAll(registry);
        if (loopback) {
            std::string why;
            audio = host::OpenAlAudio::openLoopback(
                [this](const AudioSource& s, const ClipRef& c, bool oneShot) {
                    // A one-shot is recorded as not looping even when its source has loop set,
                    // because loop concerns the source's own clip. The frame is read at the moment
                    // of the call, so it tells when the start was reported.
                    heardFromAudio.push_back({s.gameObject().path(), c.path, oneShot, !oneShot && s.loop, frame()});
                },
                why, kRate);
            // An EXPECT, since the ASSERT macros return from the function and cannot be used in a
            // constructor. The test goes on with a null audio, so the reason has to be recorded
            // here.
            EXPECT_TRUE(audio) << why;
        }
        dir.write("sounds/beep.wav", wav(kRate, 1, tone(0.5, 0.5)));
        dir.write("sounds/marker.wav", wav(kRate, 1, tone(0.3, 0.1)));
    }
    // Members are destroyed in reverse order, which would take the heard and problems lists away
    // before the world. Dropping the world first means that whatever it still reports on its way
    // out lands in lists that exist.
    ~AudioWorld() override { world.reset(); }

    // Takes the scene's objects as JSON, separated by commas and without the surrounding brackets.
    // False means either that the content did not open, which leaves world null, or that the scene
    // was refused, which leaves content and world in place for further checks. Both kinds of
    // problem end up in problems.
    bool open(const std::string& objects) {
        dir.write("catalogue.json", R"({"scenes": [{"name": "Test"}]})");
        dir.write("scenes/Test.json", R"({"objects": [)" + objects + "]}");
        content = host::Content::open(dir.path(), registry, problems);
        if (!content) return false;
        host::WorldSetup s;
        s.registry = &registry;
        s.content = content.get();
        // Null in a silent world; this pointer is the one difference in set-up between the two
        // kinds of run.
        s.audio = audio.get();
        s.events = this;
        world = std::make_unique<host::GameWorld>(s);
        return world->openScene(0);
    }
    // Runs game frames of a fixed 1/72 s. The loopback mix does not move on with them; that takes
    // render().
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) world->runFrame(1.0 / 72.0);
    }
    // Needs a world made with loopback, as audio is null otherwise. The result has two floats per
    // frame, so 0.2 s gives 9600 frames and 19200 values, and each call continues where the one
    // before stopped.
    std::vector<float> render(double seconds) { return audio->render(int(seconds * kRate)); }
    // Throws instead of returning null: GoogleTest turns the exception into a failure of the
    // running test that names the path, and callers can use the reference unchecked.
    AudioSource& source(const std::string& path) {
        GameObject* o = world->find(path);
        if (!o || !o->getComponent<AudioSource>()) throw std::runtime_error("no source at " + path);
        return *o->getComponent<AudioSource>();
    }
    // Goes through the content, so it shares clips with the scene's own sources. A refusal throws
    // with the decoder's reason.
    ClipRef clip(const std::string& rel) {
        std::string why;
        auto c = content->clip(rel, why);
        if (!c) throw std::runtime_error(why);
        return *c;
    }
    // Gives -1 while no world is set, which includes the time its constructor or destructor runs,
    // so a report arriving then does not touch a null pointer.
    int frame() const { return world ? world->frame() : -1; }

    void log(bool, std::string_view) override {}
    void scene(const std::string&, int, int, double) override {}
    void quit() override {}
    // Joins the list that Content::open() fills, so a test finds load and scene problems in one
    // place, in the order they came.
    void hostError(std::string_view t) override { problems.emplace_back(t); }
    void sound(const std::string& object, const std::string& c, bool oneShot, bool loop) override {
        heard.push_back({object, c, oneShot, loop, frame()});
    }

    // The order of these members matters. Destruction runs from the last to the first, so the
    // content, audio and registry that the world holds by raw pointer outlast it, and the folder
    // they came from goes last.
    TempDir dir;
    Registry registry;
    std::unique_ptr<host::OpenAlAudio> audio;  // outlives the world
    std::unique_ptr<host::Content> content;
    std::unique_ptr<host::GameWorld> world;
    std::vector<std::string> problems;
    std::vector<Heard> heard;           ///< the world's sound events (silent stand-in)
    std::vector<Heard> heardFromAudio;  ///< what the OpenAL layer reported
};

/// A listener at the origin looking along +z and sources in front of it.
const std::string kEar = R"({"name": "Ear", "components": [{"type": "Camera"}]})";
// The extra text is pasted straight after the component's type, so it must be empty or start with
// a comma, as in `, "loop": true`. The height is fixed at 0, level with the ear.
std::string sourceAt(const std::string& name, float x, float z, const std::string& extra = "") {
    return R"({"name": ")" + name + R"(", "position": [)" + std::to_string(x) + ", 0, " + std::to_string(z) +
           R"(], "components": [{"type": "AudioSource")" + extra + "}]}";
}

// ---------------------------------------------------------------------------
// Clips as content

TEST(Clips, DecodeOnceAndAreSharedByEveryContentOnTheSameFolder) {
    AudioWorld a(false);
    ASSERT_TRUE(a.open(kEar));
    ClipRef first = a.clip("sounds/beep.wav");
    ASSERT_TRUE(first.clip);
    EXPECT_EQ(first.clip->channels, 1);
    EXPECT_EQ(first.clip->sampleRate, kRate);
    // Half a second at 48000 Hz is 24000 frames.
    EXPECT_EQ(first.clip->frames(), size_t(kRate / 2));
    EXPECT_EQ(first.clip->samples, tone(0.5, 0.5));

    std::vector<std::string> problems;
    Registry r;
    auto again = host::Content::open(a.dir.path(), r, problems);
    ASSERT_TRUE(again);
    std::string why;
    auto second = again->clip("sounds/beep.wav", why);
    ASSERT_TRUE(second) << why;
    // Compares addresses, because two separate decodes would also have equal samples. The first
    // reference is still held here, so the clip cannot have been freed and its address used again.
    EXPECT_EQ(second->clip.get(), first.clip.get()) << "the second folder object decodes nothing";

    // A file written anew is read anew, not served stale.
    a.dir.write("sounds/beep.wav", wav(kRate, 2, tone(0.1, 0.1)));
    // Pushes the file's time well past the first one, so that the change shows even where the file
    // system keeps coarse times. The old clip is still held at this point, so finding it by path
    // alone would give one channel instead of two.
    fs::last_write_time(a.dir.path() / "sounds/beep.wav", fs::file_time_type::clock::now() + std::chrono::seconds(5));
    auto third = host::Content::open(a.dir.path(), r, problems)->clip("sounds/beep.wav", why);
    ASSERT_TRUE(third) << why;
    EXPECT_EQ(third->clip->channels, 2);
}

TEST(Clips, TheContentKeepsRecentClipsWithinItsBudgetAndThoseInUseAlways) {
    TempDir dir;
    dir.write("catalogue.json", R"({"scenes": []})");
    for (int i = 0; i < 6; ++i) dir.write("sounds/c" + std::to_string(i) + ".wav", wav(kRate, 1, tone(0.5, 0.5)));
    host::ContentLimits limits;
    // Each clip has 24000 samples of two bytes, 48000 bytes in total, so the budget below is
    // 144000 and the fourth clip pushes one out.
    const size_t clipBytes = size_t(kRate / 2) * sizeof(int16_t);
    limits.cachedClipBytes = 3 * clipBytes;  // three of them
    std::vector<std::string> problems;
    Registry r;
    auto content = host::Content::open(dir.path(), r, problems, limits);
    ASSERT_TRUE(content);
    std::string why;
    ClipRef held = *content->clip("sounds/c0.wav", why);
    // Weak references show whether a clip is still alive without keeping it so. The reference
    // returned in the loop below dies with its statement, which leaves the content's cache and
    // held as the possible owners.
    std::vector<std::weak_ptr<const AudioClip>> seen;
    for (int i = 0; i < 6; ++i) seen.push_back(content->clip("sounds/c" + std::to_string(i) + ".wav", why)->clip);
    // Newest first. c0 has left this list although it is alive, since held owns it; being cached
    // and being alive are two different things.
    EXPECT_EQ(content->cachedClips(), (std::vector<std::string>{"sounds/c5.wav", "sounds/c4.wav", "sounds/c3.wav"}));
    EXPECT_FALSE(seen[0].expired()) << "a clip in use stays, cached or not";
    EXPECT_TRUE(seen[1].expired() && seen[2].expired()) << "unused clips past the budget go";
    EXPECT_EQ(content->clip("sounds/c0.wav", why)->clip, held.clip) << "one in use is shared, not decoded again";
    // Asking for a clip puts it at the front, even one that had dropped out of the list and was
    // found through its other owner.
    EXPECT_EQ(content->cachedClips().front(), "sounds/c0.wav");
    auto again = content->clip("sounds/c1.wav", why);
    ASSERT_TRUE(again) << why;
    EXPECT_EQ(again->clip->samples, tone(0.5, 0.5)) << "one that went is decoded again";
}

TEST(Clips, ShippedClipsDecode) {
    const fs::path dir = fs::path(SENDERO_SOURCE_DIR) / "content" / "sounds";
    int n = 0;
    for (const char* name : {"beep.wav", "step_grass1.wav", "step_wood1.wav", "chime.ogg", "hum.ogg"}) {
        std::string why;
        auto c = host::audio::decodeClip(dir / name, why);
        ASSERT_TRUE(c) << name << ": " << why;
        EXPECT_GT(c->seconds(), 0.05) << name;
        ++n;
    }
    EXPECT_EQ(n, 5);
}

TEST(Clips, LimitsRefuseClipsTooLongToHold) {
    TempDir d;
    d.write("long.wav", wav(kRate, 1, tone(0.1, 0.1)));
    host::audio::ClipLimits small;
    // The file holds 4800 mono frames, well over this limit, and the message must quote the limit
    // that was passed in.
    small.maxSamples = 1000;
    std::string why;
    EXPECT_FALSE(host::audio::decodeClip(d.path() / "long.wav", why, small));
    EXPECT_EQ(why, "is too long (more than 1000 sample frames)");
}

// Reads the file as raw bytes. A missing file gives an empty string and no error, so a test that
// depends on the content has to check the size.
std::string shipped(const char* name) {
    std::ifstream in(fs::path(SENDERO_SOURCE_DIR) / "content" / "sounds" / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every length an interrupted copy could leave: each decodes to samples or refuses with
// one line, and (under the leak checker) nothing the decoders opened outlives a refusal.
TEST(Clips, EveryCutOfAnOggClipDecodesOrRefusesCleanly) {
    for (const char* name : {"chime.ogg", "hum.ogg"}) {
        SCOPED_TRACE(name);
        const std::string whole = shipped(name);
        ASSERT_GT(whole.size(), 1000u);
        int refused = 0;
        // Tries lengths 0 to 200 one by one, then every 13th (213, 226 and so on), which keeps the
        // run short while still cutting at many offsets. The full length is left out and is
        // checked after the loop.
        for (size_t n = 0; n < whole.size(); n += n < 200 ? 1 : 13) {
            std::string why;
            auto c = host::audio::decodeClipBytes(std::string_view(whole).substr(0, n), why);
            if (c) {
                EXPECT_GT(c->frames(), 0u) << n;
                // Samples are interleaved, so a cut must not leave a part of a frame: a stereo
                // clip with an odd count would fail here.
                EXPECT_EQ(c->samples.size() % size_t(c->channels), 0u) << n;
            } else {
                ++refused;
                EXPECT_FALSE(why.empty()) << n;
                // Problems are printed one to a line, so a reason containing a line break would
                // spoil the report.
                EXPECT_EQ(why.find('\n'), std::string::npos) << n << ": " << why;
            }
        }
        // Makes sure that the loop really took the refusal path. The short lengths tried one by
        // one end inside the headers and should supply more than enough.
        EXPECT_GT(refused, 100);
        std::string why;
        EXPECT_TRUE(host::audio::decodeClipBytes(whole, why)) << why;
    }
}

// A clip that cannot be decoded is decoded once: later references get the same answer
// until the file changes.
TEST(Clips, AFailedDecodeIsRememberedUntilTheFileChanges) {
    TempDir d;
    const std::string good = shipped("chime.ogg");
    // Keeps 600 good bytes and fills the rest with zeros, so the size gives no hint when the good
    // bytes replace these. The file must be longer than 600 bytes or the subtraction would wrap
    // round.
    const std::string cut = good.substr(0, 600) + std::string(good.size() - 600, '\0');  // same size
    const fs::path file = d.path() / "x.ogg";
    d.write("x.ogg", cut);
    const auto written = fs::last_write_time(file);

    std::string first, second;
    EXPECT_FALSE(host::audio::sharedClip(file, first));
    EXPECT_EQ(first, "cannot be decoded as WAV or OGG (its Vorbis headers are damaged or cut short)");

    // The same size and time: the remembered failure stands, the bytes are not read again.
    d.write("x.ogg", good);
    // Writing set a new time; putting the old one back makes the good file look unchanged. That
    // the damaged file's answer still comes back proves that size and time decide, not the bytes.
    fs::last_write_time(file, written);
    EXPECT_FALSE(host::audio::sharedClip(file, second));
    EXPECT_EQ(second, first);

    // The bytes are already good, so moving the time is the one change that can turn the refusal
    // into a clip.
    fs::last_write_time(file, written + std::chrono::seconds(5));
    std::string third;
    auto c = host::audio::sharedClip(file, third);
    ASSERT_TRUE(c) << third;
    EXPECT_GT(c->frames(), 0u);
}

/// An input the clip fuzzer found, kept with its regressions.
std::string fuzzFind(const char* name) {
    std::ifstream in(fs::path(SENDERO_SOURCE_DIR) / "tests" / "fuzz" / "regressions" / "audio_clip" / name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// A RIFF (or RIFX, RF64) file of the given chunks, in order; chunks of odd length get
/// their pad byte unless told otherwise.
struct Riff {
    // Set before the first chunk is added, because each number is turned into bytes as it is
    // appended. out holds just the chunks; file() puts the header in front.
    bool big = false;
    std::string out;

    static Riff bigEndian() {
        Riff r;
        r.big = true;
        return r;
    }

    std::string u32(uint64_t v) const {
        std::string s(4, '\0');
        // Keeps the low 32 bits in the chosen order: 16 becomes 10 00 00 00, or 00 00 00 10 when
        // big is set.
        for (int k = 0; k < 4; ++k) s[size_t(k)] = char(big ? v >> (24 - 8 * k) : v >> (8 * k));
        return s;
    }
    // Cuts two bytes from the four that u32() makes. In big-endian order the value would sit in
    // the last two, so it is moved up first: 1 becomes 00 01 00 00, and the cut leaves 00 01.
    std::string u16(uint32_t v) const { return u32(big ? v << 16 : v).substr(0, 2); }
    // States the body's true size; the pad byte is not counted in it. Returning a reference allows
    // chains on a temporary Riff, which are fine as long as they end in file(), whose result is a
    // copy.
    Riff& chunk(const std::string& id, const std::string& body, bool pad = true) {
        return sized(id, body.size(), body, pad);
    }
    /// A chunk whose size field says `size`, whatever its body.
    Riff& sized(const std::string& id, uint64_t size, const std::string& body, bool pad = true) {
        out += id + u32(size) + body;
        // The pad follows the real body length, not the size stated, so a false size leaves the
        // layout of the following chunks as it was.
        if (pad && body.size() % 2) out.push_back('\0');
        return *this;
    }
    std::string format(int channels, int bits) const {
        // Bytes per frame: one channel of 16 bits takes 2, one of 8 bits takes 1. The byte rate is
        // this times the sample rate.
        const int rate = kRate, block = channels * bits / 8;
        return u16(1) + u16(uint32_t(channels)) + u32(uint32_t(rate)) + u32(uint32_t(rate * block)) + u16(uint32_t(block)) +
               u16(uint32_t(bits));
    }
    std::string pcm16(const std::vector<int16_t>& samples) const {
        std::string s;
        for (int16_t x : samples) s += u16(uint16_t(x));
        return s;
    }
    // Adds 4 for the WAVE tag, which the size field counts along with the chunks. Call it once the
    // chunks are in place, as the size is taken from out as it then is.
    std::string file(const std::string& magic = "RIFF") const { return magic + u32(out.size() + 4) + "WAVE" + out; }
};

// The sample decoder is shown only the format and the samples, so chunks it would parse
// (lists, odd sizes, chunks past the end) cannot make it loop or read samples as chunks;
// every layout a writer may leave still plays the same samples.
TEST(Clips, EveryWavLayoutPlaysItsSamples) {
    const std::vector<int16_t> samples = tone(0.01, 0.01);
    Riff le;
    const std::string fmt = le.format(1, 16), data = le.pcm16(samples);
    // The inner text is 3 bytes and brings the list to 15, so chunk() adds a pad byte after it. A
    // reader that forgets the pad looks for the next chunk one byte too early.
    const std::string list = "INFO" + std::string("ISFT") + le.u32(3) + "ab" + std::string(1, '\0');
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<int16_t> expected;
    };
    // For the case whose data chunk states 960 bytes but holds 480: the 240 samples present should
    // play, and the missing ones are not filled in.
    std::vector<int16_t> firstHalf(samples.begin(), samples.begin() + std::ptrdiff_t(samples.size() / 2));
    const Riff big = Riff::bigEndian();
    // RF64 sets its 32-bit sizes to 0xFFFFFFFF and keeps the real ones in the ds64 chunk. Its 28
    // bytes are three 64-bit values (file size, data size, sample count) and a table length. Just
    // the data size is filled in here, so the samples must be found without the other two.
    std::string rf64 = "RF64" + le.u32(0xFFFFFFFFu) + "WAVE" + "ds64" + le.u32(28) + std::string(8, '\0') +
                       le.u32(data.size()) + le.u32(0) + std::string(8, '\0') + le.u32(0) + "fmt " + le.u32(16) + fmt +
                       "data" + le.u32(0xFFFFFFFFu) + data;
    // Eight-bit samples of an odd count, then a list whose sizes would loop the list parser.
    std::vector<int16_t> bytes8;
    std::string data8;
    for (int i = 0; i < 481; ++i) {
        // Eight-bit WAV samples are unsigned with silence at 128, so 128 decodes to 0 and 129 to
        // 256. With 481 of them the data chunk has an odd length and is followed by a pad byte.
        data8.push_back(char(128 + (i % 64)));
        bytes8.push_back(int16_t((i % 64) << 8));
    }
    // The inner entry claims nearly 4 GiB while 16 bytes follow. The outer list's size is true, so
    // stepping over the chunk as a whole avoids the false one.
    const std::string hostileList = "INFO" + std::string("IART") + le.u32(0xFFFFFFF0u) + std::string(16, '\xff');
    // The expected samples are the full tone except in two rows: the cut one gives its first half,
    // and the eight-bit one has its own ramp. Without its pad, the three-byte junk chunk puts the
    // format chunk at the odd offset 23 instead of 24, and it must be found at either.
    const Case cases[] = {
        {"Plain", Riff{}.chunk("fmt ", fmt).chunk("data", data).file(), samples},
        {"ListBeforeTheFormat", Riff{}.chunk("LIST", list).chunk("fmt ", fmt).chunk("data", data).file(), samples},
        {"DataBeforeTheFormat", Riff{}.chunk("data", data).chunk("fmt ", fmt).file(), samples},
        {"OddChunkPadded", Riff{}.chunk("junk", "abc").chunk("fmt ", fmt).chunk("data", data).file(), samples},
        {"OddChunkWithoutItsPad", Riff{}.chunk("junk", "abc", false).chunk("fmt ", fmt).chunk("data", data).file(), samples},
        {"ListAfterTheDataRunningPastTheEnd",
         Riff{}.chunk("fmt ", fmt).chunk("data", data).sized("LIST", 1000, list).file(), samples},
        {"DataCutShort", Riff{}.chunk("fmt ", fmt).sized("data", data.size(), data.substr(0, data.size() / 2)).file(),
         firstHalf},
        {"StreamedDataSize", Riff{}.chunk("fmt ", fmt).sized("data", 0xFFFFFFFFu, data).file(), samples},
        {"BigEndian", Riff::bigEndian().chunk("fmt ", big.format(1, 16)).chunk("data", big.pcm16(samples)).file("RIFX"), samples},
        {"Rf64", rf64, samples},
        {"OddCountOfBytesBeforeAHostileList",
         Riff{}.chunk("fmt ", le.format(1, 8)).chunk("data", data8).chunk("LIST", hostileList).file(), bytes8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        auto clip = host::audio::decodeClipBytes(c.bytes, why);
        ASSERT_TRUE(clip) << why;
        EXPECT_EQ(clip->channels, 1);
        EXPECT_EQ(clip->sampleRate, kRate);
        EXPECT_EQ(clip->samples, c.expected);
    }
}

// The encodings the sound-file library writes into WAV files, metadata and all, decode
// to every frame written through the header made for the decoder.
TEST(Clips, EveryWavEncodingDecodesInFull) {
    struct Case {
        const char* name;
        int format, channels, frames;
        const char* title;
    };
    // The first row has 101 one-byte samples and a title of 21 characters, so both data and text
    // have odd lengths. The ADPCM rows use many more frames because that encoding works in blocks.
    // A null title writes no metadata.
    const Case cases[] = {
        {"Unsigned8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 101, "a title of odd length"},
        {"Signed24Stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 64, nullptr},
        {"Float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 64, "title"},
        {"Double", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1, 64, nullptr},
        {"ImaAdpcm", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 1, 1010, nullptr},
        {"MsAdpcm", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 2, 1010, nullptr},
        {"MuLaw", SF_FORMAT_WAV | SF_FORMAT_ULAW, 1, 77, nullptr},
        {"Extensible", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 3, 32, nullptr},
        {"Rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 1, 32, nullptr},
        {"BigEndian", SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_BIG, 2, 33, "title"},
    };
    TempDir d;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = d.path() / (std::string(c.name) + ".wav");
        SF_INFO info{};
        info.format = c.format;
        info.channels = c.channels;
        info.samplerate = kRate;
        SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
        // Set before any frame is written, so that the library can store the title ahead of the
        // samples, where the decoder has to get past it.
        if (c.title) sf_set_string(f, SF_STR_TITLE, c.title);
        std::vector<float> written(size_t(c.frames) * size_t(c.channels));
        // The index runs over interleaved values, so neighbouring channels get slightly different
        // points of the wave. It stays within half scale and does not clip.
        for (size_t i = 0; i < written.size(); ++i) written[i] = 0.5f * std::sin(float(i) * 0.05f);
        sf_writef_float(f, written.data(), c.frames);
        // Closing completes the sizes in the header, so it must come before the file is decoded.
        sf_close(f);
        std::string why;
        auto clip = host::audio::decodeClip(file, why);
        ASSERT_TRUE(clip) << why;
        EXPECT_EQ(clip->channels, c.channels);
        EXPECT_EQ(clip->sampleRate, kRate);
        // ADPCM writes whole blocks: what follows the last frame written is silence.
        EXPECT_GE(clip->frames(), size_t(c.frames));
        // The same wave, whatever the scale (floating-point data is scaled to its peak).
        const size_t mid = size_t(c.frames / 2) * size_t(c.channels);
        // Looks at the first n values only. Both calls pass the count written, which keeps the
        // padding at the end of an ADPCM block out of the decoded peak.
        auto peak = [](const auto& v, size_t n) {
            double p = 0;
            for (size_t i = 0; i < n; ++i) p = std::max(p, std::fabs(double(v[i])));
            return p;
        };
        // Compares the first channel of the middle frame as a share of each side's own peak, so a
        // change of scale cancels out. The tolerance leaves room for the lossy encodings.
        EXPECT_NEAR(clip->samples[mid] / peak(clip->samples, written.size()), written[mid] / peak(written, written.size()),
                    0.05);
    }
}

struct BadClip {
    const char* name;
    std::string bytes;
    std::string why;  ///< what follows `clip "sounds/x.wav" `; a trailing '*' matches any rest
};

std::vector<BadClip> badClips() {
    // The nine-channel clip has 900 values for 100 full frames, so it is refused for its channel
    // count and not for a broken length.
    std::vector<int16_t> nine(9 * 100, 1000), one(100, 1000);
    // Where a file is cut decides the message. Thirty bytes of a WAV end 10 bytes into its 16-byte
    // format chunk; 500 bytes of the Ogg clip end within its headers; 3500 bytes hold the headers
    // but no audio, so that one opens and is refused for having no samples. The last row is a
    // single Ogg page with one segment of 19 bytes: the 8 of OpusHead and 11 zeros. Its first part
    // needs an explicit length because it contains a zero byte.
    return {
        {"JustTheTag", "RIFF", "cannot be decoded as WAV or OGG (*"},
        {"Empty", "", "cannot be decoded as WAV or OGG (*"},
        {"Text", "this is not a sound, only a name ending in .wav\n", "cannot be decoded as WAV or OGG (*"},
        {"NoSamples", wav(kRate, 1, {}), "*"},
        {"NineChannels", wav(kRate, 9, nine), "has 9 channels (at most 8 are read)"},
        {"RateTooLow", wav(500, 1, one), "has a sample rate of 500 Hz (1000 to 384000 Hz are read)"},
        {"Truncated", wav(kRate, 1, tone(0.1, 0.1)).substr(0, 30), "cannot be decoded as WAV or OGG (*"},
        {"OggCutInItsHeaders", shipped("chime.ogg").substr(0, 500),
         "cannot be decoded as WAV or OGG (its Vorbis headers are damaged or cut short)"},
        {"OggCutBeforeItsAudio", shipped("chime.ogg").substr(0, 3500), "holds no samples"},
        {"NoFormatChunk", Riff{}.chunk("data", Riff{}.pcm16(one)).file(),
         "cannot be decoded as WAV or OGG (it has no format chunk)"},
        {"FormatTooShort", Riff{}.chunk("fmt ", "0123456789").chunk("data", Riff{}.pcm16(one)).file(),
         "cannot be decoded as WAV or OGG (its format chunk is too short)"},
        {"NoDataChunk", Riff{}.chunk("fmt ", Riff{}.format(1, 16)).file(),
         "cannot be decoded as WAV or OGG (it has no data chunk)"},
        // What the fuzzer found: a list chunk the sound-file library looped on forever ...
        {"ListChunkThatLoopedTheDecoder", fuzzFind("list-chunk-loop.wav"),
         "cannot be decoded as WAV or OGG (it has no format chunk)"},
        // ... samples of odd length it read as chunks when its seek past them fell short ...
        {"OddDataThatWasReadAsChunks", fuzzFind("odd-data-read-as-chunks.wav"),
         "has a sample rate of 58093426 Hz (1000 to 384000 Hz are read)"},
        // ... a format of 64,511 channels that kept it busy for minutes before it gave up ...
        {"TensOfThousandsOfChannels", fuzzFind("tens-of-thousands-of-channels.wav"),
         "has 64511 channels (at most 8 are read)"},
        // ... a fact chunk of three bytes it misread as the start of the next chunk, for
        // minutes ...
        {"FactChunkTooShort", fuzzFind("short-fact-chunk.wav"), "cannot be decoded as WAV or OGG (*"},
        // ... and a chained stream whose second headers are damaged, which the seeking open
        // of the Ogg decoder leaked.
        {"ChainedStreamWithDamagedHeaders", fuzzFind("chained-link-header-leak.ogg"),
         "cannot be decoded (its Vorbis headers are damaged or cut short)"},
        {"OggOfAnotherCodec", std::string("OggS\0\x02", 6) + std::string(20, '\0') + "\x01\x13OpusHead" + std::string(11, '\0'),
         "cannot be decoded as WAV or OGG (an Ogg file without Vorbis audio; only Ogg Vorbis is read)"},
    };
}

// GoogleTest finds this by argument lookup and prints the name in place of the struct's raw bytes.
void PrintTo(const BadClip& c, std::ostream* os) { *os << c.name; }

// A fact chunk cut to three bytes carries no count; the samples still play.
TEST(Clips, AFactChunkTooShortToHoldItsCountIsLeftOut) {
    std::vector<int16_t> one(100, 1000);
    const std::string bytes =
        Riff{}.chunk("fmt ", Riff{}.format(1, 16)).chunk("fact", "abc").chunk("data", Riff{}.pcm16(one)).file();
    std::string why;
    auto clip = host::audio::decodeClipBytes(bytes, why);
    ASSERT_TRUE(clip) << why;
    EXPECT_EQ(clip->frames(), 100u);
}

class BadClipTest : public ::testing::TestWithParam<BadClip> {};

TEST_P(BadClipTest, IsAContentProblemWithThePathAtLoadAndInACheck) {
    const BadClip& c = GetParam();
    AudioWorld a(false);
    a.dir.write("sounds/x.wav", c.bytes);
    // The scene must be refused as a whole, not opened with a silent source. The world and content
    // stay set, and the check further down uses them.
    EXPECT_FALSE(a.open(R"({"name": "S", "components": [{"type": "AudioSource", "clip": {"clip": "sounds/x.wav"}}]})"));
    // The message leads from the file to the place in its JSON, the object's name, the field and
    // the clip's path; what the decoder said follows it.
    const std::string head = "sendero: " + (a.dir.path() / "scenes/Test.json").string() +
                             ": /objects/0/components/0/clip (S): AudioSource.clip: clip \"sounds/x.wav\" ";
    // rfind with position 0 looks only at the start, which makes it a prefix test. A reason of
    // just "*" leaves an empty prefix, so the row without samples accepts any wording after the
    // head.
    auto matches = [&](const std::string& line) {
        if (line.rfind(head, 0) != 0) return false;
        std::string rest = line.substr(head.size());
        if (!c.why.empty() && c.why.back() == '*') return rest.rfind(c.why.substr(0, c.why.size() - 1), 0) == 0;
        return rest == c.why;
    };
    // Stops here unless there is exactly one problem, since the next lines index it and a second
    // message for the same clip would be noise to the user.
    ASSERT_EQ(a.problems.size(), 1u);
    EXPECT_TRUE(matches(a.problems[0])) << a.problems[0];
    EXPECT_EQ(a.problems[0].find('\n'), std::string::npos);

    // `sendero check` goes through the same path.
    std::vector<std::string> problems;
    auto doc = a.content->scene(0, problems);
    ASSERT_TRUE(doc);
    // Reads the scene afresh and must give the same single line as the load did, so that a check
    // beforehand predicts what a run will say.
    const auto& checked = host::checkScene(*a.world, *doc);
    ASSERT_EQ(checked.size(), 1u);
    EXPECT_TRUE(matches(checked[0])) << checked[0];
}

INSTANTIATE_TEST_SUITE_P(Table, BadClipTest, ::testing::ValuesIn(badClips()),
                         ByName());

// ---------------------------------------------------------------------------
// Hearing it

TEST(Loopback, AOneShotSoundsForItsLengthThenStops) {
    AudioWorld a;
    ASSERT_TRUE(a.open(kEar + "," + sourceAt("S", 0, 1)));
    a.step();
    EXPECT_EQ(rms(a.render(0.1), 0, 0.1), 0.0f) << "nothing plays before it is asked";
    a.source("S").playOneShot(a.clip("sounds/beep.wav"));
    // Renders 0.1 s more than the clip lasts, to have both the sound and its end in one mix. The
    // windows keep clear of the edges, where the level is changing.
    auto mix = a.render(0.6);
    EXPECT_GT(rms(mix, 0.01, 0.45), 0.1f);
    EXPECT_LT(rms(mix, 0.52, 0.6), 1e-4f) << "a 0.5 s clip is over after 0.5 s";
    a.step();
    EXPECT_FALSE(a.source("S").isPlaying());
    EXPECT_EQ(a.audio->voices(), 0u);
}

TEST(Loopback, OneShotsOverlapEachOtherAndTheOwnClip) {
    AudioWorld a;
    ASSERT_TRUE(a.open(kEar + "," + sourceAt("S", 0, 1, R"(, "clip": {"clip": "sounds/beep.wav"})")));
    a.step();
    AudioSource& s = a.source("S");
    const ClipRef beep = a.clip("sounds/beep.wav");
    s.playOneShot(beep);
    const float single = rms(a.render(0.2), 0.01, 0.2);
    // With the 0.2 s already rendered this makes 0.6 s, past the clip's 0.5 s, so the baseline
    // sound is gone before the next two start.
    a.render(0.4);  // let it end
    s.playOneShot(beep);
    s.playOneShot(beep);
    EXPECT_EQ(a.audio->voices(), 2u);
    const float twice = rms(a.render(0.2), 0.01, 0.2);
    // Two equal waves started at the same sample line up exactly, so amplitude and RMS both
    // double. Sounds out of step would add up to less.
    EXPECT_NEAR(twice / single, 2.0f, 0.1f) << "two one-shots started together add up";
    a.render(0.4);

    s.play();
    // Puts the own clip 0.1 s ahead, which is 44 whole cycles of 440 Hz. The two tones still line
    // up, and their sum is well above the 1.2 asked for below.
    a.render(0.1);
    s.playOneShot(beep);  // over the own clip, which keeps playing
    EXPECT_EQ(a.audio->voices(), 2u);
    const float both = rms(a.render(0.2), 0.01, 0.2);
    EXPECT_GT(both, single * 1.2f);
}

TEST(Loopback, ABufferGoesAtASceneChangeOnceNothingHoldsItsClipAndComesBackWhenPlayed) {
    for (bool cached : {false, true}) {  // the content's recent clips hold it, or nothing does
        AudioWorld a;
        a.dir.write("catalogue.json", R"({"scenes": [{"name": "Loud"}, {"name": "Quiet"}]})");
        a.dir.write("scenes/Loud.json", "{\"objects\": [" + kEar + "," +
                                            sourceAt("S", 0, 1, R"(, "clip": {"clip": "sounds/beep.wav"}, "loop": true, "playOnAwake": true)") + "]}");
        a.dir.write("scenes/Quiet.json", "{\"objects\": [" + kEar + "]}");
        host::ContentLimits limits;
        // A budget of 0 keeps no recent clips, so once the first scene is gone nothing holds the
        // clip. With the default budget the content still holds it.
        if (!cached) limits.cachedClipBytes = 0;
        // Set up by hand because open() writes a catalogue of one scene and takes no limits. The
        // world must be made after the content it points to.
        a.content = host::Content::open(a.dir.path(), a.registry, a.problems, limits);
        ASSERT_TRUE(a.content);
        host::WorldSetup s;
        s.registry = &a.registry;
        s.content = a.content.get();
        s.audio = a.audio.get();
        s.events = &a;
        a.world = std::make_unique<host::GameWorld>(s);
        ASSERT_TRUE(a.world->openScene(0));
        a.step();
        EXPECT_EQ(a.audio->buffers(), 1u);
        const float loud = rms(a.render(0.2), 0.01, 0.2);
        ASSERT_GT(loud, 0.01f);
        ASSERT_TRUE(a.world->openScene(1));
        a.step();
        // The quiet scene uses no clip, so the buffer's fate rests on the content alone: 1 stays
        // where the clip is cached, 0 where it is not. The mix is silent in either case.
        EXPECT_EQ(a.audio->buffers(), cached ? 1u : 0u) << cached;
        EXPECT_LT(rms(a.render(0.2), 0.01, 0.2), 0.001f);
        ASSERT_TRUE(a.world->openScene(0));
        a.step();
        EXPECT_EQ(a.audio->buffers(), 1u);
        EXPECT_NEAR(rms(a.render(0.2), 0.01, 0.2), loud, loud * 0.05f) << "played again as before";
        // The message is built only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(a.problems.empty()) << a.problems.front();
    }
}

TEST(Loopback, PlayRestartsTheOwnClipFromTheBeginningAndALoopWraps) {
    AudioWorld a;
    // marker: 0.1 s of tone, then 0.2 s of silence.
    ASSERT_TRUE(a.open(kEar + "," + sourceAt("S", 0, 1, R"(, "clip": {"clip": "sounds/marker.wav"})")));
    a.step();
    AudioSource& s = a.source("S");
    s.play();
    auto first = a.render(0.15);
    EXPECT_GT(rms(first, 0.01, 0.09), 0.1f);
    EXPECT_LT(rms(first, 0.11, 0.15), 1e-4f);
    // Playback stands at 0.15 s, in the silent part. Resuming there would give 0.15 s of silence,
    // so hearing the tone proves the restart.
    s.play();  // while it plays its silent part
    auto restarted = a.render(0.15);
    EXPECT_GT(rms(restarted, 0.01, 0.09), 0.1f) << "the clip starts over, not from 0.15 s";
    EXPECT_LT(rms(restarted, 0.11, 0.15), 1e-4f);

    // Brings the restarted clip to 0.45 s, past its 0.3 s length.
    a.render(0.3);
    EXPECT_FALSE(s.isPlaying()) << "without loop it ends";
    s.loop = true;
    s.play();
    // The clip wraps at 0.3 s and its tone sounds again until 0.4 s; the window below lies inside
    // that stretch.
    auto looped = a.render(0.4);
    EXPECT_GT(rms(looped, 0.31, 0.39), 0.1f) << "the loop came round again at 0.3 s";
    EXPECT_TRUE(s.isPlaying());
    s.stop();
    EXPECT_FALSE(s.isPlaying());
    EXPECT_LT(rms(a.render(0.2), 0.05, 0.2), 1e-4f);
}

TEST(Loopback, AFarSourceIsQuieterThanANearOne) {
    AudioWorld a;
    const std::string clip = R"(, "clip": {"clip": "sounds/beep.wav"})";
    ASSERT_TRUE(a.open(kEar + "," + sourceAt("Near", 0, 2, clip) + "," + sourceAt("Far", 0, 20, clip) + "," +
                       sourceAt("Beyond", 0, 400, clip + R"(, "maxDistance": 40)")));
    a.step();
    // Plays one source at a time and stops it, so the mix holds no other. The same stretch of the
    // same clip is measured for each, which leaves distance as the only difference.
    auto loudness = [&](const char* name) {
        a.source(name).play();
        float r = rms(a.render(0.3), 0.02, 0.3);
        a.source(name).stop();
        return r;
    };
    // Dividing by the near level cancels the clip's own loudness. The gains 1/2, 1/20 and 1/40
    // give ratios of 0.1 and 0.05; without the hold at maxDistance, 1/400 would give 0.005 and
    // fail.
    const float near = loudness("Near"), far = loudness("Far"), beyond = loudness("Beyond");
    EXPECT_GT(near, 0.05f);
    // Gain falls as minDistance / distance: 1/2 near, 1/20 far.
    EXPECT_NEAR(far / near, 0.1f, 0.02f);
    // Past maxDistance it holds at the gain there (1/40).
    EXPECT_NEAR(beyond / near, 0.05f, 0.01f);
}

TEST(Loopback, DirectionFollowsTheListenerAndTheSource) {
    AudioWorld a;
    ASSERT_TRUE(a.open(kEar + "," + sourceAt("S", 3, 0, R"(, "clip": {"clip": "sounds/beep.wav"}, "loop": true)")));
    a.step();
    a.source("S").play();
    auto mix = a.render(0.2);
    EXPECT_GT(rms(mix, 0.05, 0.2, 1), 2 * rms(mix, 0.05, 0.2, 0)) << "+x is on the right of a listener facing +z";

    a.world->find("Ear")->node().setEulerAngles(Vec3(0, 180, 0));
    // A render alone runs no game code, so a frame is needed for the new direction to reach the
    // mix. The window then skips the first 0.05 s, where the change may still be blending in.
    a.step();
    mix = a.render(0.2);
    EXPECT_GT(rms(mix, 0.05, 0.2, 0), 2 * rms(mix, 0.05, 0.2, 1)) << "turned round, the source is on the left";

    // The listener now faces -z, which puts -x on its right, so the moved source is heard on the
    // right again.
    a.world->find("S")->node().setPosition(Vec3(-3, 0, 0));
    a.step();
    mix = a.render(0.2);
    EXPECT_GT(rms(mix, 0.05, 0.2, 1), 2 * rms(mix, 0.05, 0.2, 0)) << "a moved source is heard where it went";
}

TEST(Loopback, TheListenerIsTheRigHeadWhenThereIsARig) {
    AudioWorld a;
    const std::string clip = R"(, "clip": {"clip": "sounds/beep.wav"})";
    ASSERT_TRUE(a.open(kEar + R"(, {"name": "Player", "position": [50, 0, 0], "components": [{"type": "VrCameraRig"}]},)" +
                       sourceAt("AtRig", 50, 2, clip) + "," + sourceAt("AtCamera", 0, 2, clip)));
    // The second source is 2 units from the plain camera but about 50 from the rig. If the camera
    // were the listener, the comparison below would come out the other way round.
    a.step();
    a.source("AtRig").play();
    const float atRig = rms(a.render(0.3), 0.02, 0.3);
    a.source("AtRig").stop();
    a.source("AtCamera").play();
    const float atCamera = rms(a.render(0.3), 0.02, 0.3);
    EXPECT_GT(atRig, 5 * atCamera);
}

TEST(Loopback, AFlatSourceIgnoresDistance) {
    AudioWorld a;
    const std::string flat = R"(, "clip": {"clip": "sounds/beep.wav"}, "spatialBlend": 0)";
    ASSERT_TRUE(a.open(kEar + "," + sourceAt("Here", 0, 1, flat) + "," + sourceAt("Away", 0, 300, flat)));
    a.step();
    a.source("Here").play();
    const float here = rms(a.render(0.3), 0.02, 0.3);
    a.source("Here").stop();
    a.source("Away").play();
    const float away = rms(a.render(0.3), 0.02, 0.3);
    EXPECT_GT(here, 0.05f);
    // At 300 times the distance, any falloff would show as a ratio far below 1.
    EXPECT_NEAR(away / here, 1.0f, 0.02f);
}

TEST(Loopback, SwitchingTheObjectOffSilencesItsSource) {
    AudioWorld a;
    ASSERT_TRUE(a.open(kEar + "," + sourceAt("S", 0, 1, R"(, "clip": {"clip": "sounds/beep.wav"}, "loop": true, "playOnAwake": true)")));
    a.step();
    a.source("S").play();
    a.source("S").playOneShot(a.clip("sounds/beep.wav"));
    EXPECT_GT(rms(a.render(0.1), 0.01, 0.1), 0.1f);
    // Must act at once: the checks that follow run without a frame in between. Both the looping
    // clip and the one-shot have to fall silent.
    a.world->find("S")->setActive(false);
    EXPECT_FALSE(a.source("S").isPlaying());
    EXPECT_LT(rms(a.render(0.1), 0.02, 0.1), 1e-4f);
    a.world->find("S")->setActive(true);
    // Started by hand, since playOnAwake acts just once and does not start the clip again when the
    // object is switched back on.
    a.source("S").play();
    EXPECT_GT(rms(a.render(0.1), 0.01, 0.1), 0.1f);
    // The clip loops and would not end by itself, so a count of 0 after the next frame shows that
    // destroying the object released its voice.
    a.world->destroy(*a.world->find("S"));
    a.step();
    EXPECT_EQ(a.audio->voices(), 0u) << "a destroyed source leaves nothing sounding";
}

TEST(Loopback, ManyOneShotsGiveWayToTheNewest) {
    AudioWorld a;
    ASSERT_TRUE(a.open(kEar + "," + sourceAt("S", 0, 1)));
    a.step();
    const ClipRef beep = a.clip("sounds/beep.wav");
    // The low volume keeps the sum small. Even 64 equal beeps in step reach 64 x 0.01 x 0.5 = 0.32
    // of full scale.
    for (int i = 0; i < 500; ++i) a.source("S").playOneShot(beep, 0.01f);
    // The bounds leave the exact number of voices open: enough for a busy scene, yet limited
    // however many starts are asked for. None of the 500 calls may fail.
    EXPECT_GT(a.audio->voices(), 8u);
    EXPECT_LE(a.audio->voices(), 64u);
    EXPECT_GT(rms(a.render(0.1), 0.01, 0.1), 0.0f);
}

// ---------------------------------------------------------------------------
// Every start is reported, with a device or without

class ReportTest : public ::testing::TestWithParam<bool> {};

TEST_P(ReportTest, EveryStartIsReportedOnceAsItHappens) {
    const bool loopback = GetParam();
    AudioWorld a(loopback);
    // One source that starts by itself, one without a clip, and one on an inactive object, which
    // must stay unreported until that object is switched on.
    ASSERT_TRUE(a.open(kEar + "," +
                       sourceAt("Amb", 0, 1, R"(, "clip": {"clip": "sounds/beep.wav"}, "loop": true, "playOnAwake": true)") +
                       "," + sourceAt("S", 0, 1) + "," +
                       R"({"name": "Late", "active": false, "components": [{"type": "AudioSource", "playOnAwake": true,
                           "clip": {"clip": "sounds/marker.wav"}}]})"));
    a.step();
    AudioSource& s = a.source("S");
    s.playOneShot(a.clip("sounds/marker.wav"));
    // Neither this nor the empty one-shot may leave an entry; the list compared at the end would
    // show it as an extra one.
    s.play();  // no clip: nothing starts
    s.playOneShot(ClipRef{});
    a.step();
    s.clip = a.clip("sounds/beep.wav");
    s.play();
    a.world->find("Late")->setActive(true);
    a.world->find("Amb")->setActive(false);
    a.world->find("Amb")->setActive(true);  // awake only once
    a.step();

    // Traced by frame: Amb at 0 from playOnAwake; after one step the one-shot at 1; after the
    // second step S's own clip at 2, then Late as it is switched on. Switching Amb off and on adds
    // nothing, so there are four entries in the order of the calls.
    const std::vector<Heard> want{{"Amb", "sounds/beep.wav", false, true, 0},
                                  {"S", "sounds/marker.wav", true, false, 1},
                                  {"S", "sounds/beep.wav", false, false, 2},
                                  {"Late", "sounds/marker.wav", false, false, 2}};
    // The same list is expected from both sources of reports, which is what lets tests without a
    // device stand for runs with one.
    EXPECT_EQ(loopback ? a.heardFromAudio : a.heard, want);
    if (loopback) {
        EXPECT_TRUE(a.heard.empty()) << "the OpenAL layer reports through its own callback";
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ReportTest, ::testing::Bool(),
                         [](const auto& p) { return std::string(p.param ? "Loopback" : "Silent"); });

TEST(Device, TheNullDriverOpensAndPlaysWithoutAnyOutput) {
    // The null driver: a device that mixes to nowhere.
    std::string why;
    // No particular device is asked for; the driver setting made at the top of these tests decides
    // what opens.
    auto dev = host::OpenAlAudio::openDevice({}, why);
    ASSERT_TRUE(dev) << why;
    EXPECT_GT(dev->sampleRate(), 0);
    EXPECT_TRUE(dev->render(100).empty()) << "a real device mixes on its own";
}

}  // namespace
}  // namespace sendero::testing
