// The sound builder: synthesizes the game's sounds from their recipes and writes the sound
// resource file (a directory of named entries, then signed 8-bit mono samples).
//
//   korvelt_make_sounds <recipe dir> <output .SND> [--wav <dir>]
//
// Every *.txt of the recipe directory is one sound, taken in file-name order. --wav also
// writes KEY.wav for each sound, to listen to it or look at its waveform. A faulty recipe
// is refused with "file:line: what is wrong" and exit code 1.
//
// A recipe, one setting a line, # starts a comment:
//
//   key MENU                  the entry's name (1 to 8 characters)
//   length 60                 milliseconds
//   seed 3                    the noise generator's start (optional)
//   gain 0.9                  the whole sound (optional, default 1)
//   peak 0.98                 removes any DC offset, then scales the sound so that its
//                             loudest sample is this share of full scale (optional)
//   layer square              sine | square | triangle | saw | noise; the lines below it
//     pitch 1500 900 30         shape this layer: start and end frequency in Hz, an
//                               exponential sweep over the ms given (default: the rest of
//                               the sound); noise: how often it picks a new value
//     level 0.5                 loudness, 0 to 1
//     start 10                  ms of silence before it (optional)
//     envelope 0 0 2 1 40 0     ms and level pairs, straight lines between, 0 after the last
//     duty 0.3                  square only: the share of each period spent high
//     lowpass 3000              a one-pole low-pass at this many Hz (optional)
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22025;
constexpr int kMaxLengthMs = 2000;
constexpr size_t kNameBytes = 8;
constexpr double kPi = 3.14159265358979323846;

struct RecipeError : std::runtime_error {
    RecipeError(const std::string& file, int line, const std::string& what)
        : std::runtime_error(file + (line > 0 ? ":" + std::to_string(line) : "") + ": " + what) {}
};

enum class Wave { Sine, Square, Triangle, Saw, Noise };

struct Layer {
    Wave wave = Wave::Sine;
    double pitch_start = 440, pitch_end = 440;
    double sweep_ms = 0;   // 0: the rest of the sound
    double level = 1;
    double start_ms = 0;
    double duty = 0.5;
    double lowpass_hz = 0;
    std::vector<std::pair<double, double>> envelope;   // (ms, level)
};

struct Recipe {
    std::string key;
    double length_ms = 0;
    uint32_t seed = 1;
    double gain = 1;
    double peak = 0;   // 0: the mix as it comes
    std::vector<Layer> layers;
};

double Number(const std::string& file, int line, std::istringstream& in, const char* what) {
    double v;
    if (!(in >> v) || !std::isfinite(v)) throw RecipeError(file, line, std::string("expected ") + what);
    return v;
}

Recipe ReadRecipe(const std::string& file) {
    std::ifstream in(file);
    if (!in) throw RecipeError(file, 0, "cannot be read");
    Recipe r;
    std::string text;
    int line = 0;
    auto layer = [&](const char* word) -> Layer& {
        if (r.layers.empty()) throw RecipeError(file, line, std::string(word) + " before any layer");
        return r.layers.back();
    };
    while (std::getline(in, text)) {
        ++line;
        if (const size_t hash = text.find('#'); hash != std::string::npos) text.resize(hash);
        std::istringstream words(text);
        std::string word;
        if (!(words >> word)) continue;
        if (word == "key") {
            if (!(words >> r.key) || r.key.size() > kNameBytes) {
                throw RecipeError(file, line, "key needs a name of 1 to 8 characters");
            }
        } else if (word == "length") {
            r.length_ms = Number(file, line, words, "the length in ms");
            if (r.length_ms <= 0 || r.length_ms > kMaxLengthMs) {
                throw RecipeError(file, line, "length must be above 0 and at most 2000 ms");
            }
        } else if (word == "seed") {
            r.seed = uint32_t(Number(file, line, words, "a seed"));
        } else if (word == "gain") {
            r.gain = Number(file, line, words, "a gain");
        } else if (word == "peak") {
            r.peak = Number(file, line, words, "a share of full scale");
            if (r.peak <= 0 || r.peak > 1) throw RecipeError(file, line, "peak must be above 0 and at most 1");
        } else if (word == "layer") {
            std::string wave;
            words >> wave;
            Layer l;
            if (wave == "sine") l.wave = Wave::Sine;
            else if (wave == "square") l.wave = Wave::Square;
            else if (wave == "triangle") l.wave = Wave::Triangle;
            else if (wave == "saw") l.wave = Wave::Saw;
            else if (wave == "noise") l.wave = Wave::Noise;
            else throw RecipeError(file, line, "unknown wave '" + wave + "'");
            r.layers.push_back(l);
        } else if (word == "pitch") {
            Layer& l = layer("pitch");
            l.pitch_start = Number(file, line, words, "a start frequency");
            l.pitch_end = l.pitch_start;
            double end;
            if (words >> end) l.pitch_end = end;
            double sweep;
            if (words >> sweep) l.sweep_ms = sweep;
            if (l.pitch_start <= 0 || l.pitch_end <= 0) throw RecipeError(file, line, "frequencies must be above 0");
        } else if (word == "level") {
            layer("level").level = Number(file, line, words, "a level");
        } else if (word == "start") {
            layer("start").start_ms = Number(file, line, words, "a start in ms");
        } else if (word == "duty") {
            Layer& l = layer("duty");
            l.duty = Number(file, line, words, "a duty share");
            if (l.duty <= 0 || l.duty >= 1) throw RecipeError(file, line, "duty must lie between 0 and 1");
        } else if (word == "lowpass") {
            layer("lowpass").lowpass_hz = Number(file, line, words, "a frequency");
        } else if (word == "envelope") {
            Layer& l = layer("envelope");
            l.envelope.clear();
            double t, v;
            while (words >> t) {
                if (!(words >> v)) throw RecipeError(file, line, "envelope needs pairs of ms and level");
                if (!l.envelope.empty() && t < l.envelope.back().first) {
                    throw RecipeError(file, line, "envelope times must not go back");
                }
                l.envelope.emplace_back(t, v);
            }
            if (l.envelope.empty()) throw RecipeError(file, line, "envelope needs pairs of ms and level");
        } else {
            throw RecipeError(file, line, "unknown setting '" + word + "'");
        }
        std::string extra;
        if (word != "envelope" && words >> extra) throw RecipeError(file, line, "unexpected '" + extra + "'");
    }
    if (r.key.empty()) throw RecipeError(file, 0, "no key");
    if (r.length_ms <= 0) throw RecipeError(file, 0, "no length");
    if (r.layers.empty()) throw RecipeError(file, 0, "no layer");
    return r;
}

double EnvelopeAt(const Layer& l, double ms) {
    if (l.envelope.empty()) return 1;
    if (ms < l.envelope.front().first) return 0;
    for (size_t i = 1; i < l.envelope.size(); ++i) {
        const auto [t0, v0] = l.envelope[i - 1];
        const auto [t1, v1] = l.envelope[i];
        if (ms <= t1) return t1 > t0 ? v0 + (v1 - v0) * (ms - t0) / (t1 - t0) : v1;
    }
    return 0;
}

// Takes out the mean where the sound is, in proportion to its loudness, so that its
// silences stay silent and no step is added at its ends; then scales the loudest sample to
// the peak. A DC offset would shift the card's mix of every other voice for as long as
// this one plays.
void Normalise(std::vector<double>& mix, double peak) {
    double sum = 0, weight = 0;
    for (double v : mix) sum += v, weight += std::fabs(v);
    if (weight == 0) return;
    const double offset = sum / weight;
    double loudest = 0;
    for (double& v : mix) {
        v -= offset * std::fabs(v);
        loudest = std::max(loudest, std::fabs(v));
    }
    const double scale = peak / loudest;
    for (double& v : mix) v *= scale;
}

std::vector<int8_t> Synthesize(const Recipe& r) {
    const size_t count = size_t(std::lround(r.length_ms * kRate / 1000.0));
    std::vector<double> mix(count, 0.0);
    uint32_t noise_seed = r.seed;
    for (const Layer& l : r.layers) {
        const double layer_ms = l.sweep_ms > 0 ? l.sweep_ms : r.length_ms - l.start_ms;
        double phase = 0, held = 0, filtered = 0;
        const double alpha = l.lowpass_hz > 0 ? 1 - std::exp(-2 * kPi * l.lowpass_hz / kRate) : 1;
        for (size_t i = 0; i < count; ++i) {
            const double ms = i * 1000.0 / kRate - l.start_ms;
            if (ms < 0) continue;
            const double along = layer_ms > 0 ? std::min(1.0, ms / layer_ms) : 0;
            const double freq = l.pitch_start * std::pow(l.pitch_end / l.pitch_start, along);
            phase += freq / kRate;
            const bool wrapped = phase >= 1;
            phase -= std::floor(phase);
            double v = 0;
            switch (l.wave) {
                case Wave::Sine: v = std::sin(2 * kPi * phase); break;
                case Wave::Square: v = phase < l.duty ? 1 : -1; break;
                case Wave::Triangle: v = 1 - 4 * std::fabs(phase - 0.5); break;
                case Wave::Saw: v = 2 * phase - 1; break;
                case Wave::Noise:
                    if (wrapped || i == 0) {   // a new value once per period
                        noise_seed = noise_seed * 134775813u + 1;
                        held = double(noise_seed >> 8) / double(1u << 23) - 1;
                    }
                    v = held;
                    break;
            }
            filtered += alpha * (v - filtered);
            mix[i] += filtered * l.level * EnvelopeAt(l, ms);
        }
    }
    for (double& v : mix) v *= r.gain;
    if (r.peak > 0) Normalise(mix, r.peak);
    std::vector<int8_t> samples(count);
    for (size_t i = 0; i < count; ++i) {
        const double v = std::clamp(mix[i], -1.0, 1.0);
        samples[i] = int8_t(std::clamp<long>(std::lround(v * 127), -128, 127));
    }
    return samples;
}

void Put16(std::string& out, uint32_t v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error(path.string() + ": cannot be written");
}

std::string ResourceFile(const std::vector<Recipe>& recipes, const std::vector<std::vector<int8_t>>& data) {
    std::string out;
    Put16(out, uint32_t(recipes.size()));
    uint32_t offset = uint32_t(2 + 16 * recipes.size());
    for (size_t i = 0; i < recipes.size(); ++i) {
        std::string name = recipes[i].key;
        name.resize(kNameBytes, '\0');
        out += name;
        Put32(out, offset);
        Put32(out, uint32_t(data[i].size()));
        offset += uint32_t(data[i].size());
    }
    for (const auto& samples : data) out.append(reinterpret_cast<const char*>(samples.data()), samples.size());
    return out;
}

std::string Wav(const std::vector<int8_t>& samples) {
    std::string out = "RIFF";
    Put32(out, uint32_t(36 + samples.size()));
    out += "WAVEfmt ";
    Put32(out, 16);
    Put16(out, 1);       // PCM
    Put16(out, 1);       // mono
    Put32(out, kRate);
    Put32(out, kRate);   // bytes per second
    Put16(out, 1);
    Put16(out, 8);
    out += "data";
    Put32(out, uint32_t(samples.size()));
    for (int8_t s : samples) out += char(uint8_t(s) ^ 0x80);   // WAV 8-bit is unsigned
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 5 && std::string(argv[3]) == "--wav")) {
        std::fputs("usage: korvelt_make_sounds <recipe dir> <output .SND> [--wav <dir>]\n", stderr);
        return 2;
    }
    try {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
            if (entry.path().extension() == ".txt") files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        if (files.empty()) throw std::runtime_error(std::string(argv[1]) + ": no recipes");
        std::vector<Recipe> recipes;
        std::vector<std::vector<int8_t>> data;
        for (const auto& file : files) {
            recipes.push_back(ReadRecipe(file.string()));
            for (size_t i = 0; i + 1 < recipes.size(); ++i) {
                if (recipes[i].key == recipes.back().key) {
                    throw RecipeError(file.string(), 0, "key " + recipes.back().key + " is used twice");
                }
            }
            data.push_back(Synthesize(recipes.back()));
        }
        WriteFile(argv[2], ResourceFile(recipes, data));
        if (argc == 5) {
            for (size_t i = 0; i < recipes.size(); ++i) {
                WriteFile(std::filesystem::path(argv[4]) / (recipes[i].key + ".wav"), Wav(data[i]));
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "korvelt_make_sounds: %s\n", error.what());
        return 1;
    }
    return 0;
}
