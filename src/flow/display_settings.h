#pragma once
// Headset settings applied once when a scene starts: the eye-texture resolution scale,
// and 72 Hz on the Go. Both stay in force until set again.
#include "common/behaviour.h"

namespace sendero::flow {

class RenderScale final : public Behaviour {
public:
    SENDERO_CLASS(RenderScale);
    float m_RenderScale =
        1.0f;  ///< factor on the runtime's eye-buffer resolution [Units: factor] [Limit: the runtime's]

    template <class V> void describe(V& v) {
        v.about("Sets the headset's eye-texture resolution scale once when the scene starts");
        v.field("m_RenderScale", m_RenderScale)
            .priv()
            .about("factor on the runtime's eye-buffer resolution [Units: factor] [Limit: the runtime's]");
    }
    void onStart() override { vr().setEyeTextureScale(m_RenderScale); }
};

/// 72 Hz when, and only when, the headset is a Go.
class GoRefreshRate : public Behaviour {
public:
    static constexpr float kGoHz = 72.0f;
    template <class V> void describe(V& v) {
        v.about("Sets the display to 72 Hz when the scene starts, on a Go headset only");
    }
    void onStart() override {
        if (vr().headsetModel() == HeadsetModel::Go) vr().setDisplayFrequency(kGoHz);
    }
};

class Setentaydos final : public GoRefreshRate {
public:
    SENDERO_CLASS(Setentaydos);
};

class SeventyTwo final : public GoRefreshRate {
public:
    SENDERO_CLASS(SeventyTwo);
};

}  // namespace sendero::flow
