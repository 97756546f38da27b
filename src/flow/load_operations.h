#pragma once
// Level change by build index behind an overlay fade: darken the overlay to opaque
// black, load the next scene asynchronously while logging its progress, and lighten
// the overlay again once the load is done. Scene wiring calls the operations.
#include "common/behaviour.h"
#include "common/components.h"

#include <memory>
#include <string>

namespace sendero::flow {

/// The running asynchronous load, empty when none.
struct AsyncHandle {
    static constexpr const char* kTypeName = "AsyncOperation";
    std::shared_ptr<AsyncLoad> load;
    explicit operator bool() const { return bool(load); }
    std::string dumpValue() const;
};

class LoadOperations final : public Behaviour {
public:
    SENDERO_CLASS(LoadOperations);

    Ref<UiImage> myImage;   ///< the overlay whose colour, alpha included, is faded [Limit: null loads without a fade]
    bool UseAsync = false;  ///< false: LoadLevel loads at once; true: it only records the index for the fade-out
    AsyncHandle async;
    int32_t LevelToLoad = 0;  ///< build index the fade-out loads [Limit: a catalogue index]
    float FadeoutTime = 0;    ///< kept for scene data; nothing reads it [Units: s]
    float fadeSpeed = 1.5f;   ///< share of the remaining colour difference closed per second [Units: 1/s]
    bool fadeout = false;
    bool fadein = false;

    template <class V> void describe(V& v) {
        v.about(
            "Changes level by build index behind an overlay fade: fades out, loads (asynchronously with progress "
            "lines), fades in");
        v.field("myImage", myImage)
            .about("the overlay whose colour, alpha included, is faded [Limit: null loads without a fade]");
        v.field("UseAsync", UseAsync)
            .about("false: LoadLevel loads at once; true: it only records the index for the fade-out");
        v.field("async", async).priv().about("the running asynchronous load, if any");
        v.field("LevelToLoad", LevelToLoad).about("build index the fade-out loads [Limit: a catalogue index]");
        v.field("FadeoutTime", FadeoutTime).about("kept for scene data; nothing reads it [Units: s]");
        v.field("fadeSpeed", fadeSpeed)
            .about("share of the remaining colour difference closed per second [Units: 1/s]");
        v.field("fadeout", fadeout).priv().about("fading out towards the load");
        v.field("fadein", fadein).priv().about("fading in after it");
        v.op("FadeOut", &LoadOperations::FadeOut);
        v.op("FadeIn", &LoadOperations::FadeIn);
        v.op("LoadLevel", &LoadOperations::LoadLevel);
        v.op("LoadALevel", &LoadOperations::LoadALevel);
    }

    void FadeOut();
    void FadeIn();
    /// At once without UseAsync; with it, only remembers the index for the fade-out.
    void LoadLevel(int32_t index);
    /// Begins the asynchronous load of LevelToLoad and waits for it.
    Routine LoadALevel();

    void onStart() override;
    void onUpdate() override;

private:
    /// One step of the overlay towards the target; returns the alpha read back.
    /// Without an overlay the fade is already where it is going.
    float stepTowards(Rgba target);
};

}  // namespace sendero::flow
