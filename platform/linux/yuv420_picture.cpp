#include "platform/linux/yuv420_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define TOCKA_SCALER_AVX2 1
#endif

namespace tocka {
namespace yuv420 {
namespace {

// BT.709 in limited range, from 0…255 RGB: luma 16…235, chroma 16…240 around 128.
constexpr double kYr = 0.2126 * 219 / 255, kYg = 0.7152 * 219 / 255, kYb = 0.0722 * 219 / 255;
constexpr double kUr = -0.2126 / 1.8556 * 224 / 255, kUg = -0.7152 / 1.8556 * 224 / 255, kUb = 0.5 * 224 / 255;
constexpr double kVr = 0.5 * 224 / 255, kVg = -0.7152 / 1.5748 * 224 / 255, kVb = -0.0722 / 1.5748 * 224 / 255;

std::uint8_t yuvByte(double v) { return std::uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

// The filter of one axis: for each output sample, the first source sample it reads and its
// weights (fixed point, summing to 1 << kWeightBits). A window is `taps` wide and inside the
// source; its weights are stored `span` apart (4 when magnifying, which needs no more, else taps
// rounded up to whole vectors of 8, the rest zero), so one output's weights are read whole.
constexpr int kWeightBits = 14;
struct AxisFilter {
    int taps = 1;
    int span = 8;
    std::vector<int> first;
    std::vector<std::int16_t> weights; // span per output sample
    // Magnifying across a row by byte shuffles: the leading `shuffleBlocks` blocks of eight
    // outputs each read only the 16 source bytes from their `blockStart`. Per block, four
    // shuffles spread those bytes into the windows of two outputs each as 16-bit samples, beside
    // those two outputs' weights; two neighbouring blocks are kept interleaved, 16 bytes each, so
    // one 256-bit register holds both.
    int shuffleBlocks = 0;
    std::vector<int> blockStart;
    std::vector<std::uint8_t> shuffles;      // 128 bytes per two blocks
    std::vector<std::int16_t> pairedWeights; // 64 per two blocks
};

// Keys' cubic with a = -0.6, the curve of FFmpeg's own bicubic scaler.
double cubicWeight(double x) {
    constexpr double a = -0.6;
    x = std::abs(x);
    if (x < 1) return ((a + 2) * x - (a + 3)) * x * x + 1;
    if (x < 2) return ((a * x - 5 * a) * x + 8 * a) * x - 4 * a;
    return 0;
}

// floor and round to a whole number, inline (the library's calls cost more than the rest of a
// filter's weight), for values well inside int's range.
int floorToInt(double v) {
    const int i = int(v);
    return i - (v < double(i) ? 1 : 0);
}
int roundToInt(double v) { return floorToInt(v + 0.5); }

AxisFilter axisFilter(double start, double length, int sourceLength, int outputLength) {
    AxisFilter f;
    const double step = length / outputLength;
    const double widen = std::max(1.0, step); // shrinking: the kernel stretched over the step
    const double narrow = 1 / widen;
    // The kernel is nonzero on less than 4 × widen around the centre: no more samples than that.
    f.taps = std::min(sourceLength, int(std::ceil(4 * widen)));
    f.span = f.taps <= 4 ? 4 : (f.taps + 7) / 8 * 8;
    f.first.resize(std::size_t(outputLength));
    f.weights.assign(std::size_t(outputLength) * std::size_t(f.span), 0);
    std::vector<double> w(std::size_t(f.taps));
    for (int i = 0; i < outputLength; ++i) {
        const double centre = start + (i + 0.5) * step - 0.5;
        const int reach = floorToInt(centre - 2 * widen) + 1;
        const int first = std::clamp(reach, 0, sourceLength - f.taps);
        std::fill(w.begin(), w.end(), 0.0);
        double sum = 0;
        for (int k = 0; k < f.taps; ++k) {
            const int x = reach + k;
            const double weight = cubicWeight((x - centre) * narrow);
            w[std::size_t(std::clamp(x, 0, sourceLength - 1) - first)] += weight; // edges repeat
            sum += weight;
        }
        std::int16_t* out = &f.weights[std::size_t(i) * std::size_t(f.span)];
        const double scale = (1 << kWeightBits) / (sum != 0 ? sum : 1);
        int total = 0;
        int largest = 0;
        for (int k = 0; k < f.taps; ++k) {
            out[k] = std::int16_t(roundToInt(w[std::size_t(k)] * scale));
            total += out[k];
            if (out[k] > out[largest]) largest = k;
        }
        out[largest] = std::int16_t(out[largest] + (1 << kWeightBits) - total);
        f.first[std::size_t(i)] = first;
    }
    return f;
}

// Fills the shuffles of a filter of four taps (magnifying) over a source of `sourceLength`.
void prepareShuffles(AxisFilter& f, int sourceLength) {
    const int blocks = int(f.first.size()) / 8;
    f.shuffleBlocks = 0;
    f.blockStart.assign(std::size_t(blocks), 0);
    f.shuffles.assign(std::size_t((blocks + 1) / 2) * 128, 0x80); // 0x80: a zero byte
    f.pairedWeights.assign(std::size_t((blocks + 1) / 2) * 64, 0);
    if (f.span != 4) return;
    for (int b = 0; b < blocks; ++b) {
        const int* first = &f.first[std::size_t(b) * 8];
        const int start = first[0];
        if (start + 16 > sourceLength || first[7] - start + 4 > 16) return;
        f.blockStart[std::size_t(b)] = start;
        for (int i = 0; i < 8; ++i) {
            // Output i of the block is output i % 2 of the block's pair i / 2.
            const std::size_t at = std::size_t(b / 2) * 128 + std::size_t(i / 2) * 32 + std::size_t(b % 2) * 16 +
                                   std::size_t(i % 2) * 8;
            for (int k = 0; k < 4; ++k) {
                f.shuffles[at + std::size_t(2 * k)] = std::uint8_t(first[i] - start + k);
                f.pairedWeights[at / 2 + std::size_t(k)] = f.weights[(std::size_t(b) * 8 + std::size_t(i)) * 4 + std::size_t(k)];
            }
        }
        f.shuffleBlocks = b + 1;
    }
}

// One plane: each source row the crop reads is filtered across once (kept with 6 bits of
// fraction in 16 bits), then every output row is the weighted sum of a few of those rows. Both
// passes are integer multiply-adds of 16-bit samples by 16-bit weights, eight samples at a time
// where the processor has SSE2 (every x86-64 does); a plain loop computes the same sums elsewhere.
constexpr int kKeptBits = 6;
constexpr int kAcrossShift = kWeightBits - kKeptBits;
constexpr int kDownShift = kWeightBits + kKeptBits;

#if defined(TOCKA_SCALER_AVX2)
// The shuffled blocks of a row (see AxisFilter), two at a time; returns the outputs made. Written
// out step by step: the compiler keeps a loop over the four pairs, and its sums, in memory.
__attribute__((target("avx2"))) int filterAcrossShuffledAvx2(const std::uint8_t* line, const AxisFilter& across,
                                                              std::int16_t* out) {
    const __m256i round = _mm256_set1_epi32(1 << (kAcrossShift - 1));
    const auto* shuffles = reinterpret_cast<const __m256i*>(across.shuffles.data());
    const auto* weights = reinterpret_cast<const __m256i*>(across.pairedWeights.data());
    const int* starts = across.blockStart.data();
    const int blocks = across.shuffleBlocks;
    int b = 0;
    for (; b + 2 <= blocks; b += 2, shuffles += 4, weights += 4) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + starts[b]));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + starts[b + 1]));
        const __m256i bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        const __m256i s0 = _mm256_madd_epi16(_mm256_shuffle_epi8(bytes, _mm256_loadu_si256(shuffles)), _mm256_loadu_si256(weights));
        const __m256i s1 =
            _mm256_madd_epi16(_mm256_shuffle_epi8(bytes, _mm256_loadu_si256(shuffles + 1)), _mm256_loadu_si256(weights + 1));
        const __m256i s2 =
            _mm256_madd_epi16(_mm256_shuffle_epi8(bytes, _mm256_loadu_si256(shuffles + 2)), _mm256_loadu_si256(weights + 2));
        const __m256i s3 =
            _mm256_madd_epi16(_mm256_shuffle_epi8(bytes, _mm256_loadu_si256(shuffles + 3)), _mm256_loadu_si256(weights + 3));
        // Per half: outputs 0-3, then 4-7 of its block.
        const __m256i first = _mm256_srai_epi32(_mm256_add_epi32(_mm256_hadd_epi32(s0, s1), round), kAcrossShift);
        const __m256i second = _mm256_srai_epi32(_mm256_add_epi32(_mm256_hadd_epi32(s2, s3), round), kAcrossShift);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * b), _mm256_packs_epi32(first, second));
    }
    if (b < blocks) { // an odd last block: the first half of its pair's entries
        const auto* shuffle = reinterpret_cast<const __m128i*>(shuffles);
        const auto* weight = reinterpret_cast<const __m128i*>(weights);
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + starts[b]));
        const __m128i s0 = _mm_madd_epi16(_mm_shuffle_epi8(bytes, _mm_loadu_si128(shuffle)), _mm_loadu_si128(weight));
        const __m128i s1 = _mm_madd_epi16(_mm_shuffle_epi8(bytes, _mm_loadu_si128(shuffle + 2)), _mm_loadu_si128(weight + 2));
        const __m128i s2 = _mm_madd_epi16(_mm_shuffle_epi8(bytes, _mm_loadu_si128(shuffle + 4)), _mm_loadu_si128(weight + 4));
        const __m128i s3 = _mm_madd_epi16(_mm_shuffle_epi8(bytes, _mm_loadu_si128(shuffle + 6)), _mm_loadu_si128(weight + 6));
        const __m128i round4 = _mm256_castsi256_si128(round);
        const __m128i first = _mm_srai_epi32(_mm_add_epi32(_mm_hadd_epi32(s0, s1), round4), kAcrossShift);
        const __m128i second = _mm_srai_epi32(_mm_add_epi32(_mm_hadd_epi32(s2, s3), round4), kAcrossShift);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * b), _mm_packs_epi32(first, second));
    }
    return 8 * blocks;
}

// Output samples 16 at a time from `taps` (even) filtered rows; returns the outputs made.
__attribute__((target("avx2"))) int filterDownAvx2(const std::int16_t* const* rows, const std::int16_t* weights, int taps,
                                                    int width, std::uint8_t* out) {
    const __m256i round = _mm256_set1_epi32(1 << (kDownShift - 1));
    const auto pairOf = [](const std::int16_t* w) {
        return int(std::uint16_t(w[0])) | int(std::uint32_t(std::uint16_t(w[1])) << 16);
    };
    int x = 0;
    if (taps == 4) { // magnifying: the common case, everything in registers
        const __m256i w01 = _mm256_set1_epi32(pairOf(weights)), w23 = _mm256_set1_epi32(pairOf(weights + 2));
        const std::int16_t *r0 = rows[0], *r1 = rows[1], *r2 = rows[2], *r3 = rows[3];
        for (; x + 16 <= width; x += 16) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0 + x));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r1 + x));
            const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r2 + x));
            const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r3 + x));
            // Per half: outputs 0-3 in low, 4-7 in high.
            const __m256i low = _mm256_add_epi32(_mm256_add_epi32(round, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), w01)),
                                                 _mm256_madd_epi16(_mm256_unpacklo_epi16(c, d), w23));
            const __m256i high = _mm256_add_epi32(_mm256_add_epi32(round, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), w01)),
                                                  _mm256_madd_epi16(_mm256_unpackhi_epi16(c, d), w23));
            const __m256i words = _mm256_packs_epi32(_mm256_srai_epi32(low, kDownShift), _mm256_srai_epi32(high, kDownShift));
            const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm256_castsi256_si128(bytes));
        }
        return x;
    }
    for (; x + 16 <= width; x += 16) {
        __m256i low = round, high = round;
        for (int k = 0; k < taps; k += 2) {
            const __m256i w = _mm256_set1_epi32(pairOf(weights + k));
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + x));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k + 1] + x));
            low = _mm256_add_epi32(low, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), w));
            high = _mm256_add_epi32(high, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), w));
        }
        const __m256i words = _mm256_packs_epi32(_mm256_srai_epi32(low, kDownShift), _mm256_srai_epi32(high, kDownShift));
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm256_castsi256_si128(bytes));
    }
    return x;
}
#endif

// `line` is readable up to `span` samples past each window's start.
void filterAcross(const std::uint8_t* line, const AxisFilter& across, int toWidth, std::int16_t* out, ScaleKernels kernels) {
    const std::int16_t* w = across.weights.data();
    const int span = across.span;
    int x = 0;
#if defined(TOCKA_SCALER_AVX2)
    if (kernels == ScaleKernels::avx2 && across.shuffleBlocks > 0) x = filterAcrossShuffledAvx2(line, across, out);
#endif
#if defined(__SSE2__)
    if (kernels != ScaleKernels::plain) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i round = _mm_set1_epi32(1 << (kAcrossShift - 1));
        auto four = [&](const std::uint8_t* from) {
            std::int32_t word;
            std::memcpy(&word, from, sizeof word);
            return _mm_cvtsi32_si128(word);
        };
        // Four samples a window: two outputs a multiply-add.
        for (; span == 4 && x + 4 <= toWidth; x += 4) {
            const int* at = &across.first[std::size_t(x)];
            const __m128i first = _mm_unpacklo_epi8(_mm_unpacklo_epi32(four(line + at[0]), four(line + at[1])), zero);
            const __m128i second = _mm_unpacklo_epi8(_mm_unpacklo_epi32(four(line + at[2]), four(line + at[3])), zero);
            const __m128i* weights = reinterpret_cast<const __m128i*>(w + std::ptrdiff_t(x) * 4);
            const __m128 a = _mm_castsi128_ps(_mm_madd_epi16(first, _mm_loadu_si128(weights)));
            const __m128 b = _mm_castsi128_ps(_mm_madd_epi16(second, _mm_loadu_si128(weights + 1)));
            __m128i total = _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))),
                                          _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
            total = _mm_srai_epi32(_mm_add_epi32(total, round), kAcrossShift);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packs_epi32(total, total));
        }
        for (; x + 4 <= toWidth; x += 4) {
            __m128i sums[4];
            for (int j = 0; j < 4; ++j) {
                const std::uint8_t* from = line + across.first[std::size_t(x + j)];
                const std::int16_t* weights = w + std::ptrdiff_t(x + j) * span;
                __m128i sum = zero;
                for (int c = 0; c < span; c += 8) {
                    const __m128i samples =
                        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + c)), zero);
                    sum = _mm_add_epi32(sum, _mm_madd_epi16(samples, _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + c))));
                }
                sums[j] = sum;
            }
            // The four lanes of each sum added up, output j in lane j.
            const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(sums[0], sums[1]), _mm_unpackhi_epi32(sums[0], sums[1]));
            const __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(sums[2], sums[3]), _mm_unpackhi_epi32(sums[2], sums[3]));
            __m128i total = _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
            total = _mm_srai_epi32(_mm_add_epi32(total, round), kAcrossShift);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packs_epi32(total, total));
        }
    }
#endif
    for (; x < toWidth; ++x) {
        const std::uint8_t* from = line + across.first[std::size_t(x)];
        const std::int16_t* weights = w + std::ptrdiff_t(x) * span;
        std::int32_t sum = 0;
        for (int k = 0; k < across.taps; ++k) sum += weights[k] * from[k];
        out[x] = std::int16_t(std::clamp((sum + (1 << (kAcrossShift - 1))) >> kAcrossShift, -32768, 32767));
    }
}

// One output row of `width` samples from `taps` filtered rows (an even count: a last odd one is
// paired with a zero weight); the rows are readable to `width` rounded up to 8.
void filterDown(const std::int16_t* const* rows, const std::int16_t* weights, int taps, int width, std::uint8_t* out,
                ScaleKernels kernels) {
    int x = 0;
#if defined(TOCKA_SCALER_AVX2)
    if (kernels == ScaleKernels::avx2) x = filterDownAvx2(rows, weights, taps, width, out);
#endif
#if defined(__SSE2__)
    if (kernels != ScaleKernels::plain) {
        const __m128i round = _mm_set1_epi32(1 << (kDownShift - 1));
        auto weightPair = [&](int k) {
            return _mm_set1_epi32(int(std::uint16_t(weights[k])) | int(std::uint32_t(std::uint16_t(weights[k + 1])) << 16));
        };
        auto sumPair = [](const std::int16_t* a, const std::int16_t* b, int at, __m128i w, __m128i& low, __m128i& high) {
            const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at));
            const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
            low = _mm_add_epi32(low, _mm_madd_epi16(_mm_unpacklo_epi16(first, second), w));
            high = _mm_add_epi32(high, _mm_madd_epi16(_mm_unpackhi_epi16(first, second), w));
        };
        auto store = [&](__m128i low, __m128i high, std::uint8_t* to) {
            const __m128i packed = _mm_packs_epi32(_mm_srai_epi32(low, kDownShift), _mm_srai_epi32(high, kDownShift));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(packed, packed));
        };
        if (taps == 4) { // magnifying: the common case, its weights held in registers
            const __m128i w01 = weightPair(0), w23 = weightPair(2);
            for (; x + 8 <= width; x += 8) {
                __m128i low = round, high = round;
                sumPair(rows[0], rows[1], x, w01, low, high);
                sumPair(rows[2], rows[3], x, w23, low, high);
                store(low, high, out + x);
            }
        }
        for (; x + 8 <= width; x += 8) {
            __m128i low = round, high = round;
            for (int k = 0; k < taps; k += 2) sumPair(rows[k], rows[k + 1], x, weightPair(k), low, high);
            store(low, high, out + x);
        }
    }
#endif
    for (; x < width; ++x) {
        std::int32_t sum = 1 << (kDownShift - 1);
        for (int k = 0; k < taps; ++k) sum += std::int32_t(weights[k]) * rows[k][x];
        out[x] = std::uint8_t(std::clamp(sum >> kDownShift, 0, 255));
    }
}

// The filters of one plane's crop.
struct PlaneFilters {
    AxisFilter across, down;
};

// The filters made last on this thread, by what they were made for: a crop that stays put (and
// the two chroma planes of any crop) takes them as they are. Two hold luma's and chroma's. One
// call hands out one entry, so nothing it handed out is replaced while still in use.
const PlaneFilters& cachedFilters(const QRectF& from, int sourceWidth, int sourceHeight, int toWidth, int toHeight) {
    struct Made {
        QRectF from;
        int sizes[4] = {-1, -1, -1, -1};
        PlaneFilters filters;
    };
    thread_local std::array<Made, 2> made;
    thread_local std::size_t oldest = 0;
    const int sizes[4] = {sourceWidth, sourceHeight, toWidth, toHeight};
    for (const Made& m : made)
        if (m.from.x() == from.x() && m.from.y() == from.y() && m.from.width() == from.width() &&
            m.from.height() == from.height() && std::equal(sizes, sizes + 4, m.sizes))
            return m.filters;
    Made& slot = made[oldest];
    oldest = (oldest + 1) % made.size();
    slot.from = from;
    std::copy(sizes, sizes + 4, slot.sizes);
    slot.filters = {axisFilter(from.x(), from.width(), sourceWidth, toWidth),
                    axisFilter(from.y(), from.height(), sourceHeight, toHeight)};
    prepareShuffles(slot.filters.across, sourceWidth);
    return slot.filters;
}

// Scratch kept per thread between calls (an export scales every frame into the same sizes).
struct ScaleScratch {
    std::vector<std::int16_t> filtered;
    std::vector<std::uint8_t> line;
    std::vector<char> done;
    std::vector<const std::int16_t*> used;
};

void scalePlane(const std::uint8_t* source, int sourceStride, int sourceWidth, int sourceHeight, const QRectF& from,
                std::uint8_t* to, int toStride, int toWidth, int toHeight, ScaleKernels kernels) {
    if (sourceWidth <= 0 || sourceHeight <= 0 || toWidth <= 0 || toHeight <= 0) return;
    const PlaneFilters& filters = cachedFilters(from, sourceWidth, sourceHeight, toWidth, toHeight);
    const AxisFilter& across = filters.across;
    const AxisFilter& down = filters.down;
    thread_local ScaleScratch scratch;
    const int padded = (toWidth + 7) / 8 * 8;
    const int top = down.first.front();
    const int rows = down.first.back() + down.taps - top;
    // Only grown: luma's and chroma's planes take turns, and growing again would clear it.
    if (scratch.filtered.size() < std::size_t(rows) * std::size_t(padded))
        scratch.filtered.resize(std::size_t(rows) * std::size_t(padded));
    if (scratch.line.size() < std::size_t(sourceWidth + across.span)) scratch.line.resize(std::size_t(sourceWidth + across.span));
    std::vector<char>& done = scratch.done;
    done.assign(std::size_t(rows), 0);
    const int pairs = (down.taps + 1) / 2 * 2;
    std::vector<const std::int16_t*>& used = scratch.used;
    used.resize(std::size_t(pairs));
    for (int y = 0; y < toHeight; ++y) {
        const int first = down.first[std::size_t(y)];
        for (int k = 0; k < down.taps; ++k) {
            const int r = first + k - top;
            std::int16_t* row = &scratch.filtered[std::size_t(r) * std::size_t(padded)];
            if (!done[std::size_t(r)]) {
                const std::uint8_t* line = source + std::ptrdiff_t(first + k) * sourceStride;
                if (across.span > across.taps) {
                    // A copy with room past the end, where windows read weights of zero.
                    std::memcpy(scratch.line.data(), line, std::size_t(sourceWidth));
                    line = scratch.line.data();
                }
                filterAcross(line, across, toWidth, row, kernels);
                done[std::size_t(r)] = 1;
            }
            used[std::size_t(k)] = row;
        }
        if (pairs > down.taps) used[std::size_t(pairs - 1)] = used[std::size_t(down.taps - 1)];
        filterDown(used.data(), &down.weights[std::size_t(y) * std::size_t(down.span)], pairs, toWidth,
                   to + std::ptrdiff_t(y) * toStride, kernels);
    }
}

} // namespace

void blendPremultiplied(Yuv420Planes& frame, const QImage& picture, QPoint topLeft) {
    if (picture.isNull()) return;
    const QImage image = picture.format() == QImage::Format_ARGB32_Premultiplied
                             ? picture
                             : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRect inside = QRect(topLeft, image.size()) & QRect(0, 0, frame.width, frame.height);
    if (inside.isEmpty()) return;
    auto pixel = [&](int x, int y) -> QRgb {
        if (!inside.contains(x, y)) return 0;
        return reinterpret_cast<const QRgb*>(image.constScanLine(y - topLeft.y()))[x - topLeft.x()];
    };
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        std::uint8_t* luma = frame.data[0] + std::ptrdiff_t(y) * frame.stride[0];
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb p = pixel(x, y);
            if (qAlpha(p) == 0) continue;
            const double a = qAlpha(p) / 255.0;
            luma[x] = yuvByte(luma[x] * (1 - a) + 16 * a + kYr * qRed(p) + kYg * qGreen(p) + kYb * qBlue(p));
        }
    }
    for (int cy = inside.top() / 2; cy <= inside.bottom() / 2; ++cy) {
        std::uint8_t* u = frame.data[1] + std::ptrdiff_t(cy) * frame.stride[1];
        std::uint8_t* v = frame.data[2] + std::ptrdiff_t(cy) * frame.stride[2];
        for (int cx = inside.left() / 2; cx <= inside.right() / 2; ++cx) {
            double a = 0, r = 0, g = 0, b = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const QRgb p = pixel(2 * cx + dx, 2 * cy + dy);
                    a += qAlpha(p), r += qRed(p), g += qGreen(p), b += qBlue(p);
                }
            if (a == 0) continue;
            a /= 4 * 255.0, r /= 4, g /= 4, b /= 4;
            u[cx] = yuvByte(u[cx] * (1 - a) + 128 * a + kUr * r + kUg * g + kUb * b);
            v[cx] = yuvByte(v[cx] * (1 - a) + 128 * a + kVr * r + kVg * g + kVb * b);
        }
    }
}

ScaleKernels bestScaleKernels() {
#if defined(TOCKA_SCALER_AVX2)
    static const ScaleKernels best = __builtin_cpu_supports("avx2") ? ScaleKernels::avx2 : ScaleKernels::sse2;
    return best;
#elif defined(__SSE2__)
    return ScaleKernels::sse2;
#else
    return ScaleKernels::plain;
#endif
}

void scaleArea(const Yuv420ConstPlanes& source, const QRectF& from, Yuv420Planes& to) {
    scaleArea(source, from, to, bestScaleKernels());
}

void scaleArea(const Yuv420ConstPlanes& source, const QRectF& from, Yuv420Planes& to, ScaleKernels kernels) {
    kernels = std::min(kernels, bestScaleKernels());
    scalePlane(source.data[0], source.stride[0], source.width, source.height, from, to.data[0], to.stride[0], to.width,
               to.height, kernels);
    // A chroma sample covers two luma samples each way, also the last of an odd size.
    const int sw = (source.width + 1) / 2, sh = (source.height + 1) / 2, tw = (to.width + 1) / 2, th = (to.height + 1) / 2;
    const QRectF half(from.x() / 2, from.y() / 2, from.width() * tw / std::max(1, to.width),
                      from.height() * th / std::max(1, to.height));
    for (int p = 1; p < 3; ++p)
        scalePlane(source.data[p], source.stride[p], sw, sh, half, to.data[p], to.stride[p], tw, th, kernels);
}

} // namespace yuv420
} // namespace tocka
