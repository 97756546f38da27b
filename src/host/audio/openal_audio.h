#pragma once
// Sound through OpenAL: audio sources play at their objects' world positions and the
// listener rides the active camera. The OpenAL headers stay behind openal_audio.cpp.
#include "host/systems.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sendero::host {

class OpenAlAudio final : public AudioSystem {
public:
    /// Told of every start, as the silent stand-in tells it; without one the world's
    /// events are (the trace's sound events).
    using Report = std::function<void(const AudioSource&, const ClipRef&, bool oneShot)>;

    /// The default output device; null with `why` when none opens.
    static std::unique_ptr<OpenAlAudio> openDevice(Report report, std::string& why);
    /// A device that mixes into memory only when asked (render): deterministic, for tests.
    static std::unique_ptr<OpenAlAudio> openLoopback(Report report, std::string& why, int sampleRate = 48000);

    ~OpenAlAudio() override;
    OpenAlAudio(const OpenAlAudio&) = delete;
    OpenAlAudio& operator=(const OpenAlAudio&) = delete;

    int sampleRate() const;
    /// Loopback only: mixes the next `frames` sample frames; stereo, interleaved, -1..1.
    std::vector<float> render(int frames);
    /// Sounds being played now: own clips and one-shots of every source.
    size_t voices() const;
    /// Sound buffers held now: one per clip (and mono or stereo layout) played, kept
    /// while a voice plays it or anything else holds the clip.
    size_t buffers() const;

    // Audio. One-shots overlap whatever the source plays; play() restarts the own clip.
    // isPlaying() is true while any sound of the source is heard, one-shots included.
    void playOneShot(AudioSource& s, const ClipRef& clip, float volumeScale) override;
    void play(AudioSource& s) override;
    void stop(AudioSource& s) override;
    bool isPlaying(const AudioSource& s) const override;

    // HostSystem
    void componentState(Component& c, bool live) override;
    void componentDestroyed(Component& c) override;
    void sceneLive() override;
    void worldClosed() override;
    void frameUpdate(float dt) override;

    struct Impl;

private:
    explicit OpenAlAudio(std::unique_ptr<Impl> impl);
    void started(const AudioSource& s, const ClipRef& clip, bool oneShot);
    std::unique_ptr<Impl> impl_;
};

}  // namespace sendero::host
