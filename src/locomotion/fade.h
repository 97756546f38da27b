#pragma once
// A flat colour over the whole view, faded in or out over a time. It sits on the object
// that carries the player's camera and draws after that camera. Being enabled fades in
// from fadeColor, so a scene opens from dark; teleports hide their jumps the same way.
#include "common/behaviour.h"
#include "common/render.h"

namespace sendero::locomotion {

/// The wait every fade step reuses: the end of the frame, after rendering.
struct EndOfFrameWait {
    static constexpr const char* kTypeName = "wait";
    std::string dumpValue() const { return "end of frame"; }
};

class VRFadeScript final : public Behaviour {
public:
    SENDERO_CLASS(VRFadeScript);
    static constexpr const char* kShaderName = "Unlit/TransparentColor";

    float fadeTime = 2;  ///< the enable fade-in [Units: s] [Limit: >= 0]
    Rgba fadeColor{0.01f, 0.01f, 0.01f,
                   1};  ///< its alpha shows only on a fade-in's first frame [Units: linear RGBA 0..1]
    Material fadeMaterial;
    bool isFading = false;
    EndOfFrameWait fadeInstruction;

    template <class V> void describe(V& v) {
        v.about("Fades the view to a colour and back, over the frame, with an unlit transparent quad");
        v.field("fadeTime", fadeTime).about("the enable fade-in [Units: s] [Limit: >= 0]");
        v.field("fadeColor", fadeColor).about("the colour faded from and to; its alpha shows only on a fade-in's first frame [Units: linear RGBA 0..1]");
        v.field("fadeMaterial", fadeMaterial).priv();
        v.field("isFading", isFading).priv();
        v.field("fadeInstruction", fadeInstruction).priv();
        v.op("StartFadeIn", &VRFadeScript::StartFadeIn);
        v.op("StartFadeOut", &VRFadeScript::StartFadeOut);
    }

    /// Starts a fade-in over `duration` seconds and returns at once; fades already
    /// running go on (the first to end turns the overlay off for all).
    void StartFadeIn(float duration) { startRoutine(Fade(duration, false)); }
    /// Starts a fade-out from clear, logging each step's alpha; the overlay vanishes at its end.
    void StartFadeOut(float duration) { startRoutine(Fade(duration, true)); }

    void onCreate() override;
    void onEnable() override { StartFadeIn(fadeTime); }
    void onRenderObject() override;
    void onDestroy() override { fadeMaterial.reset(); }

private:
    /// Clears from the colour (in), or rises from clear logging each alpha (out).
    Routine Fade(float duration, bool out);
};

}  // namespace sendero::locomotion
