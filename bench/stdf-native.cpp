// stdf on n = 10^7 shuffled ranks, in ns per pair, against two floors
// measured on the same data in the same process:
//   scan: read both rank vectors and count the pairs with a rank above n - k
//         (SSE2, 16 pairs a step);
//   add:  one dependent floating-point addition per pair.
// Goals: stdf at most 1.5x the scan for k <= n/100, and at most 2x the
// larger floor for k >= n/10.
// With arguments it is instead the C++ reference for stdf() from raw
// doubles that bench/speed-r.R compares with (see ref below).
//   make bench   (builds this against the installed library)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <utility>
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

// ---------------------------------------------------------------------------
// The reference from raw doubles: what stdf() in R does, written directly
// in C++.  Each variable is ranked by a least-significant-digit radix sort
// of its values (11-bit digits on the order-preserving 64-bit key), over
// all n values when k > n/4 and otherwise over the candidates at or above
// a threshold taken from a strided subsample (one pass that also checks
// for NaN); ties are broken by position ("first").  The tail pairs are
// then put in the order the package sums them (by the rank of x, the
// pairs only in the top of y first, by the rank of y) and passed to the
// routine with their ranks shifted, as R does.
//   stdf-native FILE N K REPS   reads N doubles of x then N of y from FILE
//                               and prints "seconds value" (best of REPS)
namespace ref {

inline uint64_t key_of(double d)
{
    uint64_t u;
    std::memcpy(&u, &d, 8);
    return (u >> 63) ? ~u : (u | 0x8000000000000000u);
}

// idx: the positions to sort (in increasing order); on return sorted by
// the values, stable.
void radix_sort(const double *v, std::vector<int> &idx)
{
    const size_t m = idx.size();
    std::vector<uint64_t> key(m), key2(m);
    std::vector<int> idx2(m);
    for (size_t i = 0; i < m; i++) key[i] = key_of(v[idx[i]]);
    for (int shift = 0; shift < 64; shift += 11) {
        size_t count[2049] = {0};
        for (size_t i = 0; i < m; i++) count[((key[i] >> shift) & 2047u) + 1]++;
        if (count[((key[0] >> shift) & 2047u) + 1] == m) continue;   // one digit: nothing moves
        for (int b = 0; b < 2048; b++) count[b + 1] += count[b];
        for (size_t i = 0; i < m; i++) {
            const size_t p = count[(key[i] >> shift) & 2047u]++;
            key2[p] = key[i];
            idx2[p] = idx[i];
        }
        key.swap(key2);
        idx.swap(idx2);
    }
}

// The positions of the m largest values of v (or more), in increasing
// order of value; throws on NaN.
std::vector<int> top(const double *v, int n, int m)
{
    std::vector<int> idx;
    bool whole = true;
    if (n >= 65536 && m <= n / 4) {
        const int step = n / 16384;
        std::vector<double> sub;
        for (int i = 0; i < n; i += step) sub.push_back(v[i]);
        std::sort(sub.begin(), sub.end());
        const double ns = sub.size(), q = double(m) / n;
        const long j = long(std::floor(ns * (1 - q) - 5 * std::sqrt(ns * q * (1 - q)) - 16));
        if (j >= 1) {
            const double t = sub[j - 1];
            bool nan = false;
            for (int i = 0; i < n; i++) {
                nan |= v[i] != v[i];
                if (v[i] >= t) idx.push_back(i);
            }
            if (nan) throw std::runtime_error("NaN");
            whole = int(idx.size()) < m;
        }
    }
    if (whole) {
        idx.resize(n);
        for (int i = 0; i < n; i++) {
            if (v[i] != v[i]) throw std::runtime_error("NaN");
            idx[i] = i;
        }
    }
    radix_sort(v, idx);
    idx.erase(idx.begin(), idx.end() - std::min<size_t>(idx.size(), size_t(m)));
    return idx;
}

double stdf_raw(const double *x, const double *y, int n, int k)
{
    const std::vector<int> tx = top(x, n, k), ty = top(y, n, k);
    // The rank of each top position: n - k + 1 + its place.
    std::vector<std::pair<int, int>> sx(tx.size()), sy(ty.size());
    for (size_t j = 0; j < tx.size(); j++) sx[j] = {tx[j], n - int(tx.size()) + 1 + int(j)};
    for (size_t j = 0; j < ty.size(); j++) sy[j] = {ty[j], n - int(ty.size()) + 1 + int(j)};
    // y's rank of each top pair of x (1 when outside), and which of y's
    // top pairs are in x's top: by a table over 1..n for large tops, else
    // by merging the tops sorted by position.
    if (tx.size() + ty.size() > size_t(n) / 8) {
        std::vector<int> rank_y(n, 1);
        std::vector<char> in_x(n, 0);
        for (const auto &p : sy) rank_y[p.first] = p.second;
        for (const auto &p : sx) in_x[p.first] = 1;
        std::vector<int> r1, r2;
        r1.reserve(tx.size() + ty.size()); r2.reserve(tx.size() + ty.size());
        for (const auto &p : sy) if (!in_x[p.first]) { r1.push_back(1); r2.push_back(p.second); }
        for (const auto &p : sx) { r1.push_back(p.second); r2.push_back(rank_y[p.first]); }
        const int m = int(r1.size()), shift = n - m;
        for (int j = 0; j < m; j++) { r1[j] -= shift; r2[j] -= shift; }
        double out = 0;
        stdf(r1.data(), r2.data(), &m, &k, &out);
        return out;
    }
    auto by_index = [](const std::pair<int, int> &a, const std::pair<int, int> &b) { return a.first < b.first; };
    std::vector<std::pair<int, int>> ix = sx, iy = sy;
    std::sort(ix.begin(), ix.end(), by_index);
    std::sort(iy.begin(), iy.end(), by_index);
    std::vector<int> y_of_x(ix.size(), 1);
    std::vector<char> y_in_x(iy.size(), 0);
    for (size_t a = 0, b = 0; a < ix.size() && b < iy.size();) {
        if (ix[a].first < iy[b].first) a++;
        else if (ix[a].first > iy[b].first) b++;
        else { y_of_x[a] = iy[b].second; y_in_x[b] = 1; a++; b++; }
    }
    // Back to rank order: x's rank r sits at place r - (n - |tx|) - 1.
    std::vector<int> r2a(tx.size());
    for (size_t a = 0; a < ix.size(); a++) r2a[ix[a].second - (n - int(tx.size())) - 1] = y_of_x[a];
    std::vector<char> only2(ty.size());
    for (size_t b = 0; b < iy.size(); b++) only2[iy[b].second - (n - int(ty.size())) - 1] = !y_in_x[b];
    std::vector<int> r1, r2;
    r1.reserve(tx.size() + ty.size()); r2.reserve(tx.size() + ty.size());
    for (size_t j = 0; j < sy.size(); j++) if (only2[j]) { r1.push_back(1); r2.push_back(sy[j].second); }
    for (size_t j = 0; j < sx.size(); j++) { r1.push_back(sx[j].second); r2.push_back(r2a[j]); }
    const int m = int(r1.size()), shift = n - m;
    for (int j = 0; j < m; j++) { r1[j] -= shift; r2[j] -= shift; }
    double out = 0;
    stdf(r1.data(), r2.data(), &m, &k, &out);
    return out;
}

int main_file(const char *file, int n, int k, int reps)
{
    std::vector<double> x(n), y(n);
    FILE *f = std::fopen(file, "rb");
    if (!f || std::fread(x.data(), 8, n, f) != size_t(n) || std::fread(y.data(), 8, n, f) != size_t(n)) {
        std::fprintf(stderr, "cannot read %s\n", file);
        return 1;
    }
    std::fclose(f);
    double best = 1e300, value = 0;
    for (int r = 0; r < reps; r++) {
        auto t0 = std::chrono::steady_clock::now();
        value = stdf_raw(x.data(), y.data(), n, k);
        auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    std::printf("%.6f %a\n", best, value);
    return 0;
}

} // namespace ref

int main(int argc, char **argv)
{
    if (argc == 5) return ref::main_file(argv[1], std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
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
