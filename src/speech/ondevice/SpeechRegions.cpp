#include "speech/ondevice/SpeechRegions.h"

#include <algorithm>
#include <cmath>

namespace {

// Frame energy in dB relative to full scale.
std::vector<double> frameLevels(const std::vector<qint16>& samples, int frame)
{
    std::vector<double> levels;
    levels.reserve(samples.size() / size_t(frame) + 1);
    for (size_t start = 0; start < samples.size(); start += size_t(frame)) {
        const size_t end = std::min(samples.size(), start + size_t(frame));
        double sum = 0;
        for (size_t i = start; i < end; ++i)
            sum += double(samples[i]) * double(samples[i]);
        const double rms = std::sqrt(sum / double(end - start)) / 32768.0;
        levels.push_back(20.0 * std::log10(std::max(rms, 1e-7)));
    }
    return levels;
}

} // namespace

QList<SpeechRegions::Region> SpeechRegions::find(const std::vector<qint16>& samples, int sampleRate)
{
    const int frame = std::max(1, sampleRate / 100);
    const std::vector<double> levels = frameLevels(samples, frame);
    QList<Region> regions;
    if (levels.empty())
        return regions;

    // The quiet tenth of the take is its noise floor. Speech stands 15 dB above it, and above -50 dBFS
    // in any case, so a take of room noise alone (or digital silence) has no speech at all.
    std::vector<double> sorted = levels;
    const size_t tenth = sorted.size() / 10;
    std::nth_element(sorted.begin(), sorted.begin() + qsizetype(tenth), sorted.end());
    const double floor = sorted[tenth];
    const double threshold = std::max(floor + 15.0, -50.0);

    const int n = int(levels.size());
    std::vector<std::pair<int, int>> runs;   // [first, end) frames of speech, pauses shorter than minPause merged
    for (int i = 0; i < n;) {
        if (levels[size_t(i)] < threshold) {
            ++i;
            continue;
        }
        int end = i;
        int quiet = 0;
        int j = i;
        for (; j < n && quiet < minPauseFrames; ++j) {
            if (levels[size_t(j)] >= threshold) {
                end = j + 1;
                quiet = 0;
            } else {
                ++quiet;
            }
        }
        runs.emplace_back(i, end);
        i = std::max(j, end);
    }

    auto addRegion = [&](int first, int end) {
        if (end - first < minSpeechFrames)
            return;
        const int a = std::max(0, first - paddingFrames);
        const int b = std::min(n, end + paddingFrames);
        regions.append({qint64(a) * frame, std::min<qint64>(qint64(b) * frame, qint64(samples.size()))});
    };
    for (auto [first, end] : runs) {
        // A long run without a pause is cut at its quietest 100 ms, away from its ends.
        while (end - first > maxRegionFrames) {
            int best = first + maxRegionFrames / 2;
            double bestLevel = 1e9;
            for (int k = first + maxRegionFrames / 4; k + 10 <= first + maxRegionFrames; ++k) {
                double sum = 0;
                for (int m = k; m < k + 10; ++m)
                    sum += levels[size_t(m)];
                if (sum < bestLevel) {
                    bestLevel = sum;
                    best = k + 5;
                }
            }
            addRegion(first, best);
            first = best;
        }
        addRegion(first, end);
    }
    // Padding may make neighbours overlap by a little; keep them apart.
    for (qsizetype i = 1; i < regions.size(); ++i)
        regions[i].firstSample = std::max(regions[i].firstSample, regions[i - 1].endSample);
    return regions;
}
