// Synthesised sounds: footsteps per surface, shots, enemy noises, ambiences and music
// loops. Short clips are WAV, long ones Ogg Vorbis; everything is mono at 22,050 Hz.
#include "assets.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

namespace assets {

namespace {

// The clip builders turn sample indices into seconds with this rate and both writers store it in
// the header, so pitch and length stay right only while they share it.
constexpr int kRate = 22050;
constexpr float kPi = 3.14159265358979f;
using Samples = std::vector<float>;

// A xorshift generator, so a given seed gives the same noise on each run. The multiply and add in
// the constructor spread small neighbouring seeds such as 1 and 2 far apart. A state of zero would
// stay zero for good.
struct Rng {
    uint32_t s;
    explicit Rng(uint32_t seed) : s(seed * 747796405u + 2891336453u) {}
    float next() {  // -1..1
        s ^= s << 13, s ^= s >> 17, s ^= s << 5;
        // Dividing by 2^31 maps the 32-bit state to 0..2 before the shift down. The largest states
        // round up to 2^32 as floats, so 1.0 itself can come out.
        return float(s) / 2147483648.0f - 1.0f;
    }
};

// The product is cut off, not rounded: 0.25 s is 5512.5 samples and gives 5512.
size_t frames(float seconds) { return size_t(seconds * kRate); }

/// A two-pole resonant filter (state variable); mode 0 low-pass, 1 band-pass, 2 high-pass.
struct Filter {
    // The state carries over from sample to sample, so each filtered stream needs its own Filter,
    // fed in time order.
    float low = 0, band = 0;
    float run(float x, float cutoff, float q, int mode) {
        // The cutoff is capped at a sixth of the rate, 3675 Hz, where f reaches 2 * sin(pi / 6) =
        // 1; a larger f would bring the filter closer to instability. Callers that ask for 4000 Hz
        // therefore get 3675.
        const float f = 2 * std::sin(kPi * std::min(cutoff, kRate / 6.0f) / kRate);
        low += f * band;
        // This uses the low value just updated and the band value of the previous sample, so the
        // order of the three steps is part of the filter. A larger q subtracts less of the band,
        // which damps less and rings more sharply.
        const float high = x - low - band / q;
        band += f * high;
        return mode == 0 ? low : mode == 1 ? band : high;
    }
};

// Rises in a straight line to 1 at `attack`, then falls to about 0.37 of that for each further
// `decay` seconds. With attack 0.002 and decay 0.03 the level at t = 0.032 is 0.37. Times before
// zero would give negative levels, so callers start at zero.
float env(float t, float attack, float decay) { return t < attack ? t / attack : std::exp(-(t - attack) / decay); }

// Scales the clip so that its loudest sample sits at `peak`. The weights inside each mix therefore
// set only the balance between its parts, not the final loudness.
void normalise(Samples& s, float peak) {
    float m = 0;
    for (float x : s) m = std::max(m, std::abs(x));
    // A silent or empty clip has no peak to divide by and is left alone.
    if (m > 0)
        for (float& x : s) x *= peak / m;
}

/// A footstep: a filtered noise thump plus the surface's own colour.
Samples step(int surface, uint32_t seed) {
    Samples s(frames(0.28f));
    Rng r(seed);
    Filter a, b;
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = float(i) / kRate;
        // One draw per sample feeds both filters, so where a surface uses a and b they colour the
        // same noise.
        const float n = r.next();
        float x = 0;
        switch (surface) {
        case 0:  // wood: a hollow knock
            x = a.run(n, 900, 4, 1) * env(t, 0.002f, 0.03f) + 0.6f * std::sin(2 * kPi * 180 * t) * env(t, 0.001f, 0.05f);
            break;
        case 1:  // metal: ringing partials over a click
            x = 0.5f * a.run(n, 3000, 2, 2) * env(t, 0.001f, 0.01f);
            // The partials are not whole multiples of one another (1370 / 620 is about 2.2), which
            // makes the ring sound like struck metal and not like a musical note.
            for (float f : {620.0f, 1370.0f, 2230.0f}) x += 0.25f * std::sin(2 * kPi * f * t) * env(t, 0.001f, 0.09f);
            break;
        case 2:  // grass: a soft brushing rustle
            x = a.run(n, 2500, 0.8f, 1) * env(t, 0.02f, 0.06f) + 0.3f * b.run(n, 300, 1, 0) * env(t, 0.005f, 0.04f);
            break;
        case 3:  // water: a splash with a rising bubble
            // The noise band swings between 600 and 3000 Hz. The bubble's pitch is the slope of
            // its phase, 400 + 5000 * t, so it climbs twice as fast as the 2500 suggests and
            // reaches 1800 Hz at 0.28 s.
            x = a.run(n, 1800 + 1200 * std::sin(t * 40), 1.5f, 1) * env(t, 0.01f, 0.08f) +
                0.4f * std::sin(2 * kPi * (400 + 2500 * t) * t) * env(t, 0.03f, 0.04f);
            break;
        default:  // concrete: a dry, short scuff
            x = a.run(n, 1500, 1.2f, 1) * env(t, 0.001f, 0.02f) + 0.4f * b.run(n, 200, 1, 0) * env(t, 0.001f, 0.03f);
        }
        s[i] = x;
    }
    normalise(s, 0.7f);
    return s;
}

Samples shot(bool turret) {
    Samples s(frames(turret ? 0.5f : 0.3f));
    Rng r(turret ? 31 : 30);
    Filter a;
    float phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = float(i) / kRate;
        // The pitch drops exponentially: from 210 towards 50 Hz for the turret, from 2000 towards
        // 200 Hz otherwise.
        const float f = turret ? 160 * std::exp(-t * 6) + 50 : 1800 * std::exp(-t * 18) + 200;
        // The phase is summed sample by sample because f changes; sin(2 * pi * f * t) with a
        // falling f would bend the pitch further than f says.
        phase += 2 * kPi * f / kRate;
        // The turret gets a round sine, the other shot a sawtooth: the fraction of the current
        // cycle stretched to -1..1.
        const float tone = turret ? std::sin(phase) : (std::fmod(phase / (2 * kPi), 1.0f) * 2 - 1);
        s[i] = 0.6f * tone * env(t, 0.001f, turret ? 0.12f : 0.06f) +
               0.5f * a.run(r.next(), turret ? 700 : 4000, 1, 0) * env(t, 0.001f, turret ? 0.08f : 0.03f);
    }
    normalise(s, 0.8f);
    return s;
}

Samples growl() {
    Samples s(frames(0.9f));
    Rng r(40);
    Filter a;
    float phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = float(i) / kRate;
        // About 70 Hz with a 7 Hz wobble of 15 Hz either way, creeping up by 18 Hz over the clip.
        const float f = 70 + 15 * std::sin(2 * kPi * 7 * t) + 20 * t;
        phase += 2 * kPi * f / kRate;
        const float saw = std::fmod(phase / (2 * kPi), 1.0f) * 2 - 1;
        // The low-pass opens and closes between 200 and 800 Hz three times a second. The two min
        // factors fade in over the first 0.1 s and out over the last 0.2 s; the 0.9 must match the
        // clip length above.
        s[i] = a.run(saw + 0.3f * r.next(), 500 + 300 * std::sin(2 * kPi * 3 * t), 3, 0) *
               std::min(1.0f, t * 10) * std::min(1.0f, (0.9f - t) * 5);
    }
    normalise(s, 0.8f);
    return s;
}

Samples hit() {
    Samples s(frames(0.4f));
    Rng r(41);
    Filter a;
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = float(i) / kRate;
        // The noise band falls from 1300 to about 150 Hz. The tone's true pitch is 300 - 800 * t,
        // which reaches zero at 0.375 s, when its envelope is already down to about one hundredth.
        s[i] = a.run(r.next(), 1200 * std::exp(-t * 8) + 100, 2, 1) * env(t, 0.002f, 0.1f) +
               0.5f * std::sin(2 * kPi * (300 - 400 * t) * t) * env(t, 0.001f, 0.08f);
    }
    normalise(s, 0.8f);
    return s;
}

/// A loop: the buzz's period divides its length, so it joins without a click.
Samples buzz() {
    Samples s(frames(1.0f));
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = float(i) / kRate;
        // 110, 220, 330 and the 6 Hz tremolo all complete whole cycles in the one second of the
        // clip. A frequency that is not a whole number of hertz would break the join.
        const float w = std::sin(2 * kPi * 110 * t) + 0.5f * std::sin(2 * kPi * 220 * t + 0.3f) +
                        0.3f * std::sin(2 * kPi * 330 * t) * (0.5f + 0.5f * std::sin(2 * kPi * 6 * t));
        s[i] = w;
    }
    normalise(s, 0.5f);
    return s;
}

Samples beep() {
    Samples s(frames(0.25f));
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = float(i) / kRate;
        // Two tones in turn. At the switch, 0.1 s, 880 Hz has done 88 cycles and 1320 Hz would
        // have done 132, both whole, so the wave goes on without a jump. The fades take 5 ms at
        // the start and 25 ms at the end.
        s[i] = std::sin(2 * kPi * (t < 0.1f ? 880 : 1320) * t) * std::min(1.0f, (0.25f - t) * 40) * std::min(1.0f, t * 200);
    }
    normalise(s, 0.6f);
    return s;
}

Samples whoosh() {
    Samples s(frames(0.8f));
    Rng r(50);
    Filter a;
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = float(i) / kRate;
        // Half a sine over the 0.8 s swells from silence and back, so its 0.8 must follow the clip
        // length. The tone's pitch runs from 200 to 1160 Hz, as its slope is 200 + 1200 * t.
        s[i] = a.run(r.next(), 300 + 3000 * t, 4, 1) * std::sin(kPi * t / 0.8f) +
               0.3f * std::sin(2 * kPi * (200 + 600 * t) * t) * std::sin(kPi * t / 0.8f);
    }
    normalise(s, 0.7f);
    return s;
}

Samples chime() {
    Samples s(frames(1.5f));
    const float notes[] = {659.25f, 830.61f, 987.77f};
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = float(i) / kRate;
        float x = 0;
        for (int k = 0; k < 3; ++k) {
            // Each note starts 0.12 s after the one before and rings on beneath the later ones;
            // until its start tk is not positive and the note is skipped.
            const float tk = t - 0.12f * float(k);
            if (tk > 0)
                x += (std::sin(2 * kPi * notes[k] * tk) + 0.3f * std::sin(4 * kPi * notes[k] * tk)) * env(tk, 0.003f, 0.4f);
        }
        s[i] = x;
    }
    normalise(s, 0.6f);
    return s;
}

/// A long bed of noise shaped by `shape`, cross-faded at the ends so it loops.
Samples ambience(float seconds, uint32_t seed, const std::function<float(float t, float noise, Filter&, Filter&)>& shape) {
    // `fade` extra samples are made past the end to blend into the start. `seconds` must be at
    // least 0.5, because the blend writes `fade` samples of s.
    const size_t n = frames(seconds), fade = frames(0.5f);
    Samples raw(n + fade);
    Rng r(seed);
    Filter a, b;
    // `shape` is called once per sample in time order, since the filters it is handed remember the
    // samples before.
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = shape(float(i) / kRate, r.next(), a, b);
    Samples s(raw.begin(), raw.begin() + long(n));
    for (size_t i = 0; i < fade; ++i) {
        const float w = float(i) / float(fade);
        // At i = 0 the weight is 0 and the sample is raw[n], the very one that follows the clip's
        // last, raw[n - 1], so the wrap is seamless. Over half a second the mix then moves to the
        // clip's own start.
        s[i] = s[i] * w + raw[n + i] * (1 - w);
    }
    normalise(s, 0.5f);
    return s;
}

/// A loop of a chord progression: a pad and an arpeggio over a bass, `bars` of 2 s.
Samples music(const std::vector<std::vector<float>>& chords, float brightness, uint32_t seed) {
    const float bar = 2.0f;
    // Four chords make 8 s. With no chords the buffer is empty and the loop below never indexes
    // them.
    Samples s(frames(bar * float(chords.size())));
    Rng r(seed);
    Filter lp;
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = float(i) / kRate;
        // The clamp keeps the index on the last chord should t / bar round up to the chord count.
        const size_t c = std::min(chords.size() - 1, size_t(t / bar));
        const float tb = t - float(c) * bar;
        const auto& ch = chords[c];
        float pad = 0;
        for (float f : ch) pad += std::sin(2 * kPi * f * t) + 0.2f * std::sin(2 * kPi * 2.01f * f * t);
        // The pad fades in over 0.25 s and out over the last 0.125 s of a bar, which hides the
        // jump to the next chord and the loop's own join.
        pad *= 0.15f * std::min(1.0f, tb * 4) * std::min(1.0f, (bar - tb) * 8);
        // Eight steps to a bar. At tb = 0.8 the step is 3 and ts is 0.05 s into it.
        const int step = int(tb / 0.25f);
        const float ts = tb - 0.25f * float(step);
        // Steps walk through the chord and each fourth one goes up an octave: a three-note chord
        // plays 0, 1, 2, high 0, 1, 2, 0, high 1. A chord must not be empty, or the remainder
        // divides by zero.
        const float note = ch[size_t(step) % ch.size()] * (step % 4 == 3 ? 2.0f : 1.0f);
        const float arp = (std::fmod(note * t, 1.0f) < 0.5f ? 0.3f : -0.3f) * env(ts, 0.005f, 0.09f);
        // The chord's first note an octave down, struck afresh each second, so the order of notes
        // within a chord picks the bass.
        const float bass = 0.5f * std::sin(2 * kPi * ch[0] * 0.5f * t) * env(std::fmod(tb, 1.0f), 0.01f, 0.4f);
        const float hat = (step % 2 ? 0.06f : 0.0f) * r.next() * env(ts, 0.001f, 0.02f);
        // The hat is added after the low-pass so that it stays crisp. Brightness 0.1 gives a
        // cutoff of 1800 Hz; 0.8 asks for 3900 and meets the filter's cap.
        s[i] = lp.run(pad + arp + bass, 1500 + 3000 * brightness, 0.8f, 0) + hat;
    }
    normalise(s, 0.6f);
    return s;
}

bool writeWav(const std::filesystem::path& file, const Samples& s, std::string& why) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(file.string().c_str(), SFM_WRITE, &info);
    if (!f) {
        // With no handle to ask, sf_strerror(nullptr) gives the reason the last open failed.
        why = "cannot write " + file.string() + ": " + sf_strerror(nullptr);
        return false;
    }
    // The count is in frames, which equal samples only because there is one channel. A short write
    // counts as failure.
    const bool ok = sf_writef_float(f, s.data(), sf_count_t(s.size())) == sf_count_t(s.size());
    sf_close(f);
    if (!ok) why = "cannot write " + file.string();
    return ok;
}

// The Ogg page checksum: highest bit first, starting from zero and with no final inversion, so the
// usual zlib CRC-32 would not match it.
uint32_t oggCrc(const unsigned char* p, size_t n) {
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= uint32_t(p[i]) << 24;
        for (int k = 0; k < 8; ++k) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

/// The encoder picks a random stream serial number; a fixed one (and the page checksums
/// made anew) keeps the file the same from run to run.
bool fixOggSerial(const std::filesystem::path& file, std::string& why) {
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    size_t at = 0;
    // Walks the file page by page; 27 bytes is the fixed part of a page header.
    while (at + 27 <= b.size()) {
        if (std::memcmp(&b[at], "OggS", 4) != 0) {
            why = file.string() + ": not an Ogg page at byte " + std::to_string(at);
            return false;
        }
        const size_t segs = b[at + 26];
        if (at + 27 + segs > b.size()) break;
        size_t body = 0;
        // The body's length is the sum of the segment table: two entries of 255 and 40 give 295
        // bytes, and a page of 27 + 2 + 295 = 324.
        for (size_t k = 0; k < segs; ++k) body += b[at + 27 + k];
        const size_t len = 27 + segs + body;
        if (at + len > b.size()) break;
        const unsigned char serial[4] = {0x53, 0x44, 0x52, 0x4f};
        std::memcpy(&b[at + 14], serial, 4);
        // The checksum is defined over the page with its own field zeroed and covers the serial,
        // so both changes must come before oggCrc.
        std::memset(&b[at + 22], 0, 4);
        const uint32_t crc = oggCrc(&b[at], len);
        // The field is stored lowest byte first.
        for (int k = 0; k < 4; ++k) b[at + 22 + size_t(k)] = (unsigned char)(crc >> (8 * k));
        at += len;
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    if (!out) {
        why = "cannot write " + file.string();
        return false;
    }
    return true;
}

bool writeOgg(const std::filesystem::path& file, const Samples& s, std::string& why) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* f = sf_open(file.string().c_str(), SFM_WRITE, &info);
    if (!f) {
        why = "cannot write " + file.string() + ": " + sf_strerror(nullptr);
        return false;
    }
    double quality = 0.3;
    // The quality runs from 0 to 1 and must be set before the first samples are written.
    sf_command(f, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
    const bool ok = sf_writef_float(f, s.data(), sf_count_t(s.size())) == sf_count_t(s.size());
    // Closing flushes the last pages, so the serial can be fixed only afterwards.
    sf_close(f);
    if (!ok) {
        why = "cannot write " + file.string();
        return false;
    }
    return fixOggSerial(file, why);
}

}  // namespace

// Makes and writes the clips one by one and stops at the first failure, with `why` set by the
// writer; files already written stay. `dir` must exist, as opening a file does not create it.
bool makeSounds(const std::filesystem::path& dir, std::string& why) {
    struct Clip {
        const char* name;
        std::function<Samples()> make;
    };
    // Each entry holds a function and not samples, so a clip is made only when its turn comes. The
    // two steps of a surface differ only in seed.
    const Clip clips[] = {
        {"step_wood1.wav", [] { return step(0, 1); }},
        {"step_wood2.wav", [] { return step(0, 2); }},
        {"step_metal1.wav", [] { return step(1, 3); }},
        {"step_metal2.wav", [] { return step(1, 4); }},
        {"step_grass1.wav", [] { return step(2, 5); }},
        {"step_grass2.wav", [] { return step(2, 6); }},
        {"step_water1.wav", [] { return step(3, 7); }},
        {"step_water2.wav", [] { return step(3, 8); }},
        {"step_concrete1.wav", [] { return step(4, 9); }},
        {"step_concrete2.wav", [] { return step(4, 10); }},
        {"shot.wav", [] { return shot(false); }},
        {"turret_shot.wav", [] { return shot(true); }},
        {"growl.wav", growl},
        {"hit.wav", hit},
        {"buzz.wav", buzz},
        {"beep.wav", beep},
        {"portal.wav", whoosh},
        {"chime.ogg", chime},
        {"hum.ogg",
         [] {
             return ambience(6, 60, [](float t, float n, Filter& a, Filter&) {
                 // 55 and 82.5 Hz do 330 and 495 whole cycles in 6 s, so the cross-fade blends
                 // each tone with itself in phase; another length could make them partly cancel
                 // there.
                 return std::sin(2 * kPi * 55 * t) * 0.6f + std::sin(2 * kPi * 82.5f * t) * 0.3f +
                        a.run(n, 200, 1, 0) * 0.3f;
             });
         }},
        {"wind.ogg",
         [] {
             return ambience(8, 61, [](float t, float n, Filter& a, Filter&) {
                 return a.run(n, 400 + 300 * std::sin(2 * kPi * 0.2f * t) + 150 * std::sin(2 * kPi * 0.53f * t), 3, 1);
             });
         }},
        {"waterfall.ogg",
         [] {
             return ambience(6, 62, [](float t, float n, Filter& a, Filter& b) {
                 return a.run(n, 2500, 0.7f, 0) * 0.7f + b.run(n, 600 + 100 * std::sin(t * 3), 1, 1) * 0.5f;
             });
         }},
        {"cave.ogg",
         [] {
             return ambience(8, 63, [](float t, float n, Filter& a, Filter&) {
                 // A low rumble with a drip every so often.
                 const float drip = std::fmod(t * 0.7f + 0.3f * std::floor(t * 0.7f), 1.0f);
                 // `drip` serves as the drop's clock, running at 0.7 per second, and a drop sounds
                 // when it wraps to 0. The offset of 0.3 added per period makes the gaps uneven,
                 // about 1 or 2.4 seconds.
                 return a.run(n, 120, 1, 0) * 0.6f + std::sin(2 * kPi * (1200 - 4000 * drip) * drip) * env(drip, 0.001f, 0.03f);
             });
         }},
        {"music_menu.ogg",
         [] {
             return music({{220, 261.63f, 329.63f}, {174.61f, 220, 261.63f}, {196, 246.94f, 293.66f}, {164.81f, 207.65f, 246.94f}},
                          0.4f, 70);
         }},
        {"music_level.ogg",
         [] {
             return music({{146.83f, 174.61f, 220}, {130.81f, 164.81f, 196}, {116.54f, 146.83f, 174.61f}, {110, 138.59f, 164.81f}},
                          0.8f, 71);
         }},
        {"music_dark.ogg",
         [] {
             return music({{110, 130.81f, 164.81f}, {103.83f, 130.81f, 155.56f}, {98, 116.54f, 146.83f}, {103.83f, 123.47f, 155.56f}},
                          0.1f, 72);
         }},
    };
    for (const Clip& c : clips) {
        const std::filesystem::path file = dir / c.name;
        const Samples s = c.make();
        // The extension in the table alone picks the writer: .ogg goes to Vorbis, anything else to
        // WAV.
        const bool ogg = file.extension() == ".ogg";
        if (!(ogg ? writeOgg(file, s, why) : writeWav(file, s, why))) return false;
    }
    return true;
}

}  // namespace assets
