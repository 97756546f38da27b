/*
 * Turns a start, an end and a colour into sampled points of a quadratic Bezier curve for the line
 * renderer. CreateLine rebuilds the three control points on each call, sets the colour, then has
 * MakeSmoothCurve refill the renderer's positions. It needs myLine to be set.
 */
#include "locomotion/arc_line.h"

#include <cmath>

namespace sendero::locomotion {

void LineArcSystem::onStart() {
    thePoints.assign(3, Vec3{0, 0, 0});
    myLine = getComponent<LineRenderer>();
    myLine->setEnabled(false);
}

void LineArcSystem::onFixedUpdate() {
    if (TestMode) CreateLine(LineStart->position(), LineEnd->position(), TestColor);
}

void LineArcSystem::CreateLine(Vec3 start, Vec3 end, Rgba yourColor) {
    myLine->setEnabled(true);
    // Called before start (scene wiring) the points are not made yet.
    if (thePoints.size() != 3) thePoints.assign(3, Vec3{0, 0, 0});
    node().setPosition(start);
    thePoints[0] = node().position();
    thePoints[1] = LerpByDistance(start, end, AppogeePoint);
    // The curve is pulled towards this point without reaching it: with both ends at height 0, a
    // lift of 2 raises the sample at t = 0.5 by only 1.
    thePoints[1].y += curveOffset.y;
    thePoints[2] = end;
    SetColor(Rgba{yourColor.r, yourColor.g, yourColor.b, Alpha});
    MakeSmoothCurve(thePoints, smoothness, myLine->positions, work_);
}

void LineArcSystem::SetColor(Rgba chg) {
    if (!cachedRenderer) cachedRenderer = myLine->getComponent<LineRenderer>();
    cachedRenderer->color = chg;
}

std::vector<Vec3> LineArcSystem::MakeSmoothCurve(const std::vector<Vec3>& arrayToCurve, float smoothness) {
    std::vector<Vec3> out, work;
    MakeSmoothCurve(arrayToCurve, smoothness, out, work);
    return out;
}

void LineArcSystem::MakeSmoothCurve(const std::vector<Vec3>& arrayToCurve, float smoothness, std::vector<Vec3>& out,
                                    std::vector<Vec3>& work) {
    // Written so NaN also lands on 1.
    float k = smoothness >= 1 ? std::fmin(smoothness, kMaxSmoothness) : 1.0f;
    const size_t n = arrayToCurve.size();
    // Three points at smoothness 2.5 give 3 x 2 = 6 samples. As k is at least 1, m is 0 only
    // without points.
    const size_t m = n * size_t(std::nearbyint(k));  // the default rounding: halves to even
    out.clear();
    if (m < 1) return;
    out.reserve(m);
    for (size_t i = 0; i < m; ++i) {
        const float t = m == 1 ? 0.0f : float(i) / float(m - 1);
        work.assign(arrayToCurve.begin(), arrayToCurve.end());
        // De Casteljau: each level blends neighbours until work[0] is the curve point, so work is
        // refilled for every sample.
        for (size_t level = n - 1; level >= 1; --level)
            for (size_t j = 0; j < level; ++j) work[j] = (1 - t) * work[j] + t * work[j + 1];
        out.push_back(work[0]);
    }
}

}  // namespace sendero::locomotion
