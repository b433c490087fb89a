// stdf on n = 10^7 shuffled ranks, in ns per pair, against two floors
// measured on the same data in the same process:
//   scan: read both rank vectors and count the pairs with a rank above n - k
//         (SSE2, 16 pairs a step);
//   add:  one dependent floating-point addition per pair.
// Goals: stdf at most 1.5x the scan for k <= n/100, and at most 2x the
// larger floor for k >= n/10.
//   make bench   (builds this against the installed library)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <random>
#include <vector>
#include <emmintrin.h>

extern "C" void stdf(const int *, const int *, const int *, const int *, double *);

static volatile double sink;

template <class F> static double best_ns_per_pair(F f, int n, int reps = 7)
{
    double best = 1e300;
    for (int r = 0; r < reps; r++) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count() / n);
    }
    return best;
}

static long scan(const int *a, const int *b, int n, int T)
{
    const __m128i T4 = _mm_set1_epi32(T);
    __m128i cnt = _mm_setzero_si128();
    int i = 0;
    for (; i + 16 <= n; i += 16)
        for (int j = 0; j < 16; j += 4) {
            __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i + j));
            __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i + j));
            cnt = _mm_sub_epi32(cnt, _mm_or_si128(_mm_cmpgt_epi32(x, T4), _mm_cmpgt_epi32(y, T4)));
        }
    alignas(16) int c[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(c), cnt);
    long total = long(c[0]) + c[1] + c[2] + c[3];
    for (; i < n; i++) total += (a[i] > T) | (b[i] > T);
    return total;
}

static double dependent_add(const int *a, int n)
{
    double S = 0.0;
    for (int i = 0; i < n; i++) S += static_cast<double>(a[i]);
    return S;
}

int main()
{
    const int n = 10000000;
    std::mt19937_64 rng(20261222);
    std::vector<int> r1(n), r2(n);
    for (int i = 0; i < n; i++) r1[i] = r2[i] = i + 1;
    std::shuffle(r1.begin(), r1.end(), rng);
    std::shuffle(r2.begin(), r2.end(), rng);

    const double add = best_ns_per_pair([&] { sink = dependent_add(r1.data(), n); }, n);
    std::printf("n = %d shuffled ranks; floor add = %.2f ns/pair\n", n, add);
    std::printf("%-10s %9s %9s %10s %10s\n", "k", "stdf ns", "scan ns", "stdf/scan", "stdf/max");
    for (int k : {n / 1000, n / 100, n / 10, n}) {
        const double sc = best_ns_per_pair([&] { sink = double(scan(r1.data(), r2.data(), n, n - k)); }, n);
        double out = 0;
        const double st = best_ns_per_pair([&] { stdf(r1.data(), r2.data(), &n, &k, &out); sink = out; }, n);
        std::printf("%-10d %9.2f %9.2f %10.2f %10.2f\n", k, st, sc, st / sc, st / std::max(sc, add));
    }
    return 0;
}
