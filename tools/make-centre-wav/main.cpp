// Writes the centre-hit chime as a WAV file: 16-bit PCM, mono, 44.1 kHz,
// 250 ms. Two partials a fifth apart (B5 and F#6), each decaying
// exponentially, the upper one faster, after a 4 ms fade-in; the last 20 ms
// fade to silence so that the sound never ends in a click. The result is
// scaled to a peak of -6 dBFS.
//
// Not part of the normal build; the project keeps its output in
// assets/sounds/centre.wav. To make it again:
//   g++ -std=c++20 -O2 -o /tmp/make-centre-wav tools/make-centre-wav/main.cpp
//   /tmp/make-centre-wav assets/sounds/centre.wav

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int sampleRate = 44100;
constexpr double lengthSeconds = 0.250;
constexpr double fadeInSeconds = 0.004;
constexpr double fadeOutSeconds = 0.020;
constexpr double peak = 0.5;  // -6 dBFS

struct Partial {
  double frequency;
  double amplitude;
  double decaySeconds;  // time constant of the exponential decay
};

constexpr Partial partials[] = {
    {987.77, 1.0, 0.080},
    {1479.98, 0.45, 0.050},
};

std::vector<double> chime() {
  const int n = static_cast<int>(sampleRate * lengthSeconds);
  std::vector<double> out(n);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / sampleRate;
    double s = 0;
    for (const Partial& p : partials) {
      s += p.amplitude * std::exp(-t / p.decaySeconds) * std::sin(2 * std::numbers::pi * p.frequency * t);
    }
    const double fadeIn = std::min(1.0, t / fadeInSeconds);
    const double untilEnd = lengthSeconds - t;
    const double fadeOut = std::min(1.0, untilEnd / fadeOutSeconds);
    // Raised-cosine ramps are gentler on the ear than straight ones.
    auto ramp = [](double x) { return 0.5 - 0.5 * std::cos(std::numbers::pi * std::clamp(x, 0.0, 1.0)); };
    out[i] = s * ramp(fadeIn) * ramp(fadeOut);
  }
  double max = 0;
  for (double s : out) max = std::max(max, std::abs(s));
  for (double& s : out) s *= peak / max;
  return out;
}

void put16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>(v >> 8);
}

void put32(std::string& out, std::uint32_t v) {
  put16(out, static_cast<std::uint16_t>(v & 0xffff));
  put16(out, static_cast<std::uint16_t>(v >> 16));
}

std::string wav(const std::vector<double>& samples) {
  const std::uint32_t dataSize = static_cast<std::uint32_t>(samples.size() * 2);
  std::string out = "RIFF";
  put32(out, 36 + dataSize);
  out += "WAVEfmt ";
  put32(out, 16);              // format chunk size
  put16(out, 1);               // PCM
  put16(out, 1);               // mono
  put32(out, sampleRate);
  put32(out, sampleRate * 2);  // bytes per second
  put16(out, 2);               // bytes per frame
  put16(out, 16);              // bits per sample
  out += "data";
  put32(out, dataSize);
  for (double s : samples) {
    put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(s * 32767))));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.wav\n", argv[0]);
    return 2;
  }
  std::ofstream file(argv[1], std::ios::binary);
  file << wav(chime());
  if (!file.flush()) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
