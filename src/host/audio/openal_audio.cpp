#include "host/audio/openal_audio.h"

#include "host/audio/clip.h"
#include "host/held.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <set>
#include <unordered_map>

namespace sendero::host {

namespace {

/// One-shots sounding at once, over every source; the oldest gives way to a new one.
constexpr size_t kMaxShots = 48;

/// OpenAL's axes are right-handed, the scene's left-handed (+x lies right of +z).
struct AlVec {
    ALfloat v[3];
    explicit AlVec(Vec3 p) : v{p.x, p.y, -p.z} {}
};

/// Keeps standard error quiet while devices are probed: the sound libraries report
/// every backend that fails there, and standard error carries the game's own lines.
class QuietStderr {
public:
    QuietStderr() {
        std::cerr.flush();
        std::fflush(stderr);
        saved_ = ::dup(2);
        int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) ::dup2(null, 2);
        if (null >= 0) ::close(null);
    }
    ~QuietStderr() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, 2);
            ::close(saved_);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

template <class Fn> Fn alcFunction(const char* name) {
    void* p = alcGetProcAddress(nullptr, name);
    Fn fn = nullptr;
    static_assert(sizeof(fn) == sizeof(p));
    std::memcpy(&fn, &p, sizeof(fn));
    return fn;
}

bool positionalOf(const AudioSource& s) { return s.spatialBlend >= 0.5f; }

// Sources are kept under their ids: an address may come back for another source.
uint64_t keyOf(const Component& c) { return uint64_t(c.id().index) << 32 | c.id().generation; }

}  // namespace

struct OpenAlAudio::Impl {
    Report report;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    LPALCRENDERSAMPLESSOFT renderSamples = nullptr;  // loopback only
    int rate = 0;

    struct Voice {
        ALuint id = 0;
        bool positional = true;
        float scale = 1;   // one-shots: the volume scale they were played with
        uint64_t seq = 0;  // start order, for giving way
    };
    struct Source {
        Ref<AudioSource> src;
        bool live = false;
        bool woken = false;  // played on awake already
        Voice main;
        std::vector<Voice> shots;
    };
    struct Buffer {
        ALuint id = 0;
        std::shared_ptr<const AudioClip> keep;  // the key's clip stays while its buffer does
    };

    std::unordered_map<uint64_t, Source> sources;
    std::vector<ALuint> spare;  // stopped voices, detached, ready again
    std::map<std::pair<const AudioClip*, bool>, Buffer> buffers;
    Held<Camera> cameras;
    Held<VrCameraRig> rigs;
    size_t shotCount = 0;
    uint64_t seq = 0;

    ~Impl() {
        current();
        std::vector<ALuint> ids = spare;
        for (auto& [key, st] : sources) {
            if (st.main.id) ids.push_back(st.main.id);
            for (auto& v : st.shots) ids.push_back(v.id);
        }
        for (ALuint id : ids) {
            alSourceStop(id);
            alSourcei(id, AL_BUFFER, 0);
        }
        if (!ids.empty()) alDeleteSources(ALsizei(ids.size()), ids.data());
        for (auto& [k, b] : buffers) alDeleteBuffers(1, &b.id);
        alcMakeContextCurrent(nullptr);
        if (context) alcDestroyContext(context);
        if (device) alcCloseDevice(device);
    }

    // Several systems may exist at once (tests); each call works on its own context.
    void current() const {
        if (alcGetCurrentContext() != context) alcMakeContextCurrent(context);
    }

    bool finishSetup(std::string& why) {
        if (!context || alcMakeContextCurrent(context) != ALC_TRUE) {
            why = "cannot create an audio context";
            return false;
        }
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);  // gain = minDistance / distance, held beyond maxDistance
        alDopplerFactor(0.0f);
        ALCint r = 0;
        alcGetIntegerv(device, ALC_FREQUENCY, 1, &r);
        rate = r;
        return true;
    }

    Source* liveSource(const AudioSource& s) {
        auto it = sources.find(keyOf(s));
        return it != sources.end() && it->second.live ? &it->second : nullptr;
    }

    ALuint bufferFor(const std::shared_ptr<const AudioClip>& clip, bool positional) {
        // Only single-channel sound is placed in space; wider clips are mixed down for it.
        const bool mono = positional || clip->channels != 2;
        auto key = std::make_pair(clip.get(), mono);
        if (auto it = buffers.find(key); it != buffers.end()) return it->second.id;
        std::vector<int16_t> down;
        const std::vector<int16_t>* data = &clip->samples;
        if (mono && clip->channels > 1) {
            const size_t ch = size_t(clip->channels), n = clip->frames();
            down.resize(n);
            for (size_t i = 0; i < n; ++i) {
                int sum = 0;
                for (size_t c = 0; c < ch; ++c) sum += clip->samples[i * ch + c];
                down[i] = int16_t(sum / int(ch));
            }
            data = &down;
        }
        alGetError();
        ALuint id = 0;
        alGenBuffers(1, &id);
        if (alGetError() != AL_NO_ERROR) return 0;
        alBufferData(id, mono ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, data->data(),
                     ALsizei(data->size() * sizeof(int16_t)), clip->sampleRate);
        if (alGetError() != AL_NO_ERROR) {
            alDeleteBuffers(1, &id);
            return 0;
        }
        buffers[key] = Buffer{id, clip};
        return id;
    }

    ALuint newVoice() {
        if (!spare.empty()) {
            ALuint id = spare.back();
            spare.pop_back();
            return id;
        }
        alGetError();
        ALuint id = 0;
        alGenSources(1, &id);
        return alGetError() == AL_NO_ERROR ? id : 0;
    }

    void release(ALuint id) {
        alSourceStop(id);
        alSourcei(id, AL_BUFFER, 0);
        spare.push_back(id);
    }

    static bool playing(ALuint id) {
        if (!id) return false;
        ALint state = AL_STOPPED;
        alGetSourcei(id, AL_SOURCE_STATE, &state);
        return state == AL_PLAYING;
    }

    static void place(ALuint id, const AudioSource& s, bool positional) {
        if (positional) {
            const float ref = std::max(s.minDistance, 0.01f);
            alSourcei(id, AL_SOURCE_RELATIVE, AL_FALSE);
            alSourcefv(id, AL_POSITION, AlVec(s.node().position()).v);
            alSourcef(id, AL_REFERENCE_DISTANCE, ref);
            alSourcef(id, AL_MAX_DISTANCE, std::max(s.maxDistance, ref));
            alSourcef(id, AL_ROLLOFF_FACTOR, 1.0f);
        } else {
            // Flat: at the listener, wherever it goes, at full gain.
            alSourcei(id, AL_SOURCE_RELATIVE, AL_TRUE);
            alSource3f(id, AL_POSITION, 0, 0, 0);
            alSourcef(id, AL_ROLLOFF_FACTOR, 0.0f);
        }
    }

    void start(const Voice& v, const AudioSource& s, ALuint buffer, float gain, bool loop) {
        alSourceStop(v.id);  // a buffer is only swapped on a stopped voice; play then starts from 0
        alSourcei(v.id, AL_BUFFER, ALint(buffer));
        alSourcei(v.id, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        alSourcef(v.id, AL_GAIN, std::max(gain, 0.0f));
        place(v.id, s, v.positional);
        alSourcePlay(v.id);
    }

    /// Finished one-shots give their voices back.
    void reclaim() {
        for (auto& [key, st] : sources) {
            auto done = [&](const Voice& v) {
                if (playing(v.id)) return false;
                release(v.id);
                --shotCount;
                return true;
            };
            st.shots.erase(std::remove_if(st.shots.begin(), st.shots.end(), done), st.shots.end());
        }
    }

    /// The oldest one-shot stops to make room.
    void giveWay() {
        Source* oldest = nullptr;
        size_t at = 0;
        for (auto& [key, st] : sources)
            for (size_t i = 0; i < st.shots.size(); ++i)
                if (!oldest || st.shots[i].seq < oldest->shots[at].seq) {
                    oldest = &st;
                    at = i;
                }
        if (!oldest) return;
        release(oldest->shots[at].id);
        oldest->shots.erase(oldest->shots.begin() + std::ptrdiff_t(at));
        --shotCount;
    }

    /// Buffers whose clip nothing else holds (no component names it, the content's cache
    /// let it go) and no voice plays: without this every sound a long chain of levels
    /// ever played would stay, twice (the decoded clip and the library's copy).
    void dropUnheldBuffers() {
        std::vector<ALuint> attached;
        auto note = [&](ALuint v) {
            ALint b = 0;
            if (v) alGetSourcei(v, AL_BUFFER, &b);
            if (b) attached.push_back(ALuint(b));
        };
        for (auto& [key, st] : sources) {
            note(st.main.id);
            for (auto& v : st.shots) note(v.id);
        }
        for (auto it = buffers.begin(); it != buffers.end();) {
            const bool held = it->second.keep.use_count() > 1 ||
                              std::find(attached.begin(), attached.end(), it->second.id) != attached.end();
            if (held) {
                ++it;
                continue;
            }
            alDeleteBuffers(1, &it->second.id);
            it = buffers.erase(it);
        }
    }

    void silence(Source& st) {
        if (st.main.id) alSourceStop(st.main.id);
        for (auto& v : st.shots) release(v.id);
        shotCount -= st.shots.size();
        st.shots.clear();
    }

    /// The listener follows the head of the first live camera rig, else the first live camera.
    void placeListener() {
        const Node* n = nullptr;
        for (const VrCameraRig* r : rigs.live())
            if ((n = r->centerEye())) break;
        if (!n && !cameras.live().empty()) n = &cameras.live().front()->node();
        if (!n) return;
        alListenerfv(AL_POSITION, AlVec(n->position()).v);
        const Quat q = n->rotation();
        AlVec f(forwardOf(q)), u(upOf(q));
        const ALfloat orientation[6] = {f.v[0], f.v[1], f.v[2], u.v[0], u.v[1], u.v[2]};
        alListenerfv(AL_ORIENTATION, orientation);
    }
};

OpenAlAudio::OpenAlAudio(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
OpenAlAudio::~OpenAlAudio() = default;

std::unique_ptr<OpenAlAudio> OpenAlAudio::openDevice(Report report, std::string& why) {
    auto impl = std::make_unique<Impl>();
    impl->report = std::move(report);
    {
        QuietStderr quiet;
        impl->device = alcOpenDevice(nullptr);
        if (impl->device) impl->context = alcCreateContext(impl->device, nullptr);
    }
    if (!impl->device) {
        why = "no audio output device opens";
        return nullptr;
    }
    if (!impl->finishSetup(why)) return nullptr;
    return std::unique_ptr<OpenAlAudio>(new OpenAlAudio(std::move(impl)));
}

std::unique_ptr<OpenAlAudio> OpenAlAudio::openLoopback(Report report, std::string& why, int sampleRate) {
    auto impl = std::make_unique<Impl>();
    impl->report = std::move(report);
    if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") != ALC_TRUE) {
        why = "the OpenAL library has no loopback device";
        return nullptr;
    }
    auto openFn = alcFunction<LPALCLOOPBACKOPENDEVICESOFT>("alcLoopbackOpenDeviceSOFT");
    impl->renderSamples = alcFunction<LPALCRENDERSAMPLESSOFT>("alcRenderSamplesSOFT");
    if (!openFn || !impl->renderSamples || !(impl->device = openFn(nullptr))) {
        why = "cannot open a loopback device";
        return nullptr;
    }
    // Plain stereo panning, so what a test hears does not depend on the machine's settings.
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                            ALC_FREQUENCY, sampleRate, ALC_HRTF_SOFT, ALC_FALSE, 0};
    impl->context = alcCreateContext(impl->device, attrs);
    if (!impl->finishSetup(why)) return nullptr;
    return std::unique_ptr<OpenAlAudio>(new OpenAlAudio(std::move(impl)));
}

int OpenAlAudio::sampleRate() const { return impl_->rate; }

std::vector<float> OpenAlAudio::render(int frames) {
    if (!impl_->renderSamples || frames <= 0) return {};
    impl_->current();
    std::vector<float> out(size_t(frames) * 2);
    impl_->renderSamples(impl_->device, out.data(), frames);
    return out;
}

size_t OpenAlAudio::buffers() const { return impl_->buffers.size(); }

size_t OpenAlAudio::voices() const {
    impl_->current();
    size_t n = 0;
    for (auto& [key, st] : impl_->sources) {
        n += Impl::playing(st.main.id) ? 1 : 0;
        for (auto& v : st.shots) n += Impl::playing(v.id) ? 1 : 0;
    }
    return n;
}

void OpenAlAudio::started(const AudioSource& s, const ClipRef& clip, bool oneShot) {
    if (impl_->report) impl_->report(s, clip, oneShot);
    else events().sound(s.gameObject().path(), clip.path, oneShot, !oneShot && s.loop);
}

void OpenAlAudio::playOneShot(AudioSource& s, const ClipRef& clip, float volumeScale) {
    Impl& m = *impl_;
    if (clip) started(s, clip, true);
    Impl::Source* st = m.liveSource(s);
    if (!st || !clip.clip) return;
    m.current();
    m.placeListener();
    m.reclaim();
    if (m.shotCount >= kMaxShots) m.giveWay();
    Impl::Voice v;
    v.positional = positionalOf(s);
    v.scale = volumeScale;
    v.seq = ++m.seq;
    ALuint buffer = m.bufferFor(clip.clip, v.positional);
    if (!buffer || !(v.id = m.newVoice())) return;
    m.start(v, s, buffer, s.volume * volumeScale, false);
    st->shots.push_back(v);
    ++m.shotCount;
}

void OpenAlAudio::play(AudioSource& s) {
    Impl& m = *impl_;
    if (s.clip) started(s, s.clip, false);
    Impl::Source* st = m.liveSource(s);
    if (!st) return;
    m.current();
    if (!s.clip.clip) {
        // Nothing to start; what played of the old clip ends as a restart would end it.
        if (st->main.id) alSourceStop(st->main.id);
        return;
    }
    m.placeListener();
    if (!st->main.id && !(st->main.id = m.newVoice())) return;
    st->main.positional = positionalOf(s);
    ALuint buffer = m.bufferFor(s.clip.clip, st->main.positional);
    if (!buffer) return;
    m.start(st->main, s, buffer, s.volume, s.loop);
}

void OpenAlAudio::stop(AudioSource& s) {
    auto it = impl_->sources.find(keyOf(s));
    if (it == impl_->sources.end()) return;
    impl_->current();
    impl_->silence(it->second);
}

bool OpenAlAudio::isPlaying(const AudioSource& s) const {
    auto it = impl_->sources.find(keyOf(s));
    if (it == impl_->sources.end()) return false;
    impl_->current();
    if (Impl::playing(it->second.main.id)) return true;
    for (auto& v : it->second.shots)
        if (Impl::playing(v.id)) return true;
    return false;
}

void OpenAlAudio::componentState(Component& c, bool live) {
    Impl& m = *impl_;
    if (auto* s = classCast<AudioSource>(c)) {
        Impl::Source& st = m.sources[keyOf(*s)];
        st.src = Ref<AudioSource>(s);
        st.live = live;
        if (!live) {
            // A source switched off (or on an object switched off) falls silent.
            m.current();
            m.silence(st);
        } else if (s->playOnAwake && !st.woken) {
            st.woken = true;
            play(*s);
        }
    } else if (auto* cam = classCast<Camera>(c)) {
        if (live) m.cameras.keep(*cam);
        else m.cameras.drop(*cam);
    } else if (auto* rig = classCast<VrCameraRig>(c)) {
        if (live) m.rigs.keep(*rig);
        else m.rigs.drop(*rig);
    }
}

namespace {
void dropSource(OpenAlAudio::Impl& m, uint64_t key) {
    auto it = m.sources.find(key);
    if (it == m.sources.end()) return;
    m.current();
    m.silence(it->second);
    if (it->second.main.id) m.release(it->second.main.id);
    m.sources.erase(it);
}
}  // namespace

void OpenAlAudio::componentDestroyed(Component& c) {
    Impl& m = *impl_;
    switch (hostClassOf(c)) {
    case HostClass::AudioSource: dropSource(m, keyOf(static_cast<AudioSource&>(c))); break;
    case HostClass::Camera: m.cameras.drop(c); break;
    case HostClass::VrCameraRig: m.rigs.drop(c); break;
    default: break;
    }
}

void OpenAlAudio::sceneLive() {
    // The old scene's sources have gone by now, and the new scene's components hold theirs.
    impl_->current();
    impl_->dropUnheldBuffers();
}

void OpenAlAudio::worldClosed() {
    // Each source goes as if destroyed: its voices stop and their buffers are released.
    std::vector<uint64_t> sources;
    for (auto& [key, st] : impl_->sources) sources.push_back(key);
    for (uint64_t key : sources) dropSource(*impl_, key);
    impl_->cameras.clear();
    impl_->rigs.clear();
}

void OpenAlAudio::frameUpdate(float) {
    Impl& m = *impl_;
    m.current();
    m.placeListener();
    m.reclaim();
    // Sources move with their objects; volume and the loop flag may change while they play.
    for (auto& [key, st] : m.sources) {
        AudioSource* s = st.src.get();
        if (!st.live || !s) continue;
        if (Impl::playing(st.main.id)) {
            alSourcei(st.main.id, AL_LOOPING, s->loop ? AL_TRUE : AL_FALSE);
            alSourcef(st.main.id, AL_GAIN, std::max(s->volume, 0.0f));
            if (st.main.positional) alSourcefv(st.main.id, AL_POSITION, AlVec(s->node().position()).v);
        }
        for (auto& v : st.shots) {
            alSourcef(v.id, AL_GAIN, std::max(s->volume * v.scale, 0.0f));
            if (v.positional) alSourcefv(v.id, AL_POSITION, AlVec(s->node().position()).v);
        }
    }
}

}  // namespace sendero::host
