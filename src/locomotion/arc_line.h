#pragma once
// A smooth curved line between two world points through the line renderer on its own
// object, bulging towards a control point part of the way along the segment and lifted
// by curveOffset.y. The arc teleport and the rubber bands draw with it.
#include "common/behaviour.h"
#include "common/components.h"

#include <vector>

namespace sendero::locomotion {

class LineArcSystem final : public Behaviour {
public:
    SENDERO_CLASS(LineArcSystem);
    Ref<LineRenderer> myLine;        ///< the line renderer beside it; found at start
    std::vector<Vec3> thePoints;     ///< control points: start, lifted middle, end
    Vec2 curveOffset{0, 0};          ///< only y is used: lift of the middle point [Units: m] [Limit: any]
    float smoothness = 0;            ///< 3 x round(smoothness) samples, at least 3 [Limit: 0..50 hint; 10000 at most]
    /// the middle point's place along the segment [Units: fraction] [Limit: 0..1, hint]
    float AppogeePoint = 0;
    float Alpha = 0;  ///< opacity of every CreateLine colour [Units: fraction] [Limit: 0..1, editor hint]
    Ref<LineRenderer> cachedRenderer;  ///< whose material is coloured; found on first use
    bool TestMode = false;             ///< draw LineStart to LineEnd every physics step [Limit: on needs both ends]
    NodeRef LineStart;                 ///< TestMode only [Limit: required with TestMode]
    NodeRef LineEnd;                   ///< TestMode only [Limit: required with TestMode]
    Rgba TestColor{0, 0, 0, 0};        ///< TestMode only; its alpha is replaced by Alpha [Units: linear RGBA 0..1]

    template <class V> void describe(V& v) {
        v.about("Draws a smooth arc between two points through the LineRenderer it brings");
        v.field("myLine", myLine).about("the line renderer beside it; found at start");
        v.field("thePoints", thePoints).priv().about("control points: start, lifted middle, end");
        v.field("curveOffset", curveOffset).about("only y is used: lift of the middle point [Units: m] [Limit: any]");
        v.field("smoothness", smoothness).range(0, 50).about("3 x round(smoothness) samples, at least 3 [Limit: 0..50 hint; 10000 at most]");
        v.field("AppogeePoint", AppogeePoint).range(0, 1).about("the middle point's place along the segment [Units: fraction] [Limit: 0..1, hint]");
        v.field("Alpha", Alpha).range(0, 1).about("opacity of every CreateLine colour [Units: fraction] [Limit: 0..1, editor hint]");
        v.field("cachedRenderer", cachedRenderer).about("whose material is coloured; found on first use");
        v.field("TestMode", TestMode).group("-Test Mode-").about("draw LineStart to LineEnd every physics step [Limit: on needs both ends]");
        v.field("LineStart", LineStart).about("TestMode only [Limit: required with TestMode]");
        v.field("LineEnd", LineEnd).about("TestMode only [Limit: required with TestMode]");
        v.field("TestColor", TestColor).about("TestMode only; its alpha is replaced by Alpha [Units: linear RGBA 0..1]");
        v.op("CreateLine", &LineArcSystem::CreateLine);
        v.op("HideLine", &LineArcSystem::HideLine);
        v.op("SetColor", &LineArcSystem::SetColor);
        v.op("LerpByDistance", &LineArcSystem::LerpByDistance);
        v.requireComponent(LineRenderer::kClassName);
    }

    void onStart() override;
    void onFixedUpdate() override;

    /// Shows the curve from start to end in the colour, its alpha replaced by Alpha;
    /// the own node moves to start.
    void CreateLine(Vec3 start, Vec3 end, Rgba yourColor);
    /// Stops drawing; the points stay.
    void HideLine() { myLine->setEnabled(false); }
    /// Colours the line's material as given (alpha included).
    void SetColor(Rgba chg);
    /// start + percent x (end - start); percent is a fraction, unclamped.
    Vec3 LerpByDistance(Vec3 start, Vec3 end, float percent) { return lerp(start, end, percent); }

    /// Samples of the Bezier curve of the control points: N x round(smoothness) of them
    /// (smoothness below 1 counts as 1; halves round to even), evenly spaced in t from
    /// the first point to the last.
    static std::vector<Vec3> MakeSmoothCurve(const std::vector<Vec3>& arrayToCurve, float smoothness);
    /// Samples per control point are capped here, so a runaway value cannot exhaust memory.
    static constexpr float kMaxSmoothness = 10000;

private:
    static Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + t * (b - a); }
};

}  // namespace sendero::locomotion
