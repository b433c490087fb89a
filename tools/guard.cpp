// The routines' memory and threads, checked from outside R.
//
// Every argument is placed flush against an inaccessible page, once with
// its last element just before the page and once with its first element
// just after one; inputs are mapped read-only.  So a read beyond (or
// before) the elements a routine may read, or a write to anything but
// out[0], ends in SIGSEGV, which is reported.  Then 8 threads call the
// routines at once on shared inputs and every result is compared bit for
// bit with a single-threaded run.
//
//   make test   (built against the installed library by tools/check-memory.sh)
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include <sys/mman.h>
#include <unistd.h>

extern "C" {
void stdf(const int *ranks1, const int *ranks2, const int *n, const int *k, double *out);
void ellsmith2(const double *xy, const double *a, double *out);
void I3smith2(const double *x, const double *a, double *out);
}

static const char *volatile current = "start-up";

static void on_fault(int)
{
    const char msg[] = "check FAILED: memory outside the arguments was touched by ";
    (void)!write(2, msg, sizeof msg - 1);
    (void)!write(2, current, strlen(current));
    (void)!write(2, "\n", 1);
    _exit(1);
}

// A copy of v between two inaccessible pages, flush against the one after
// it (at_end) or the one before it; read-only unless writable.
struct Placed {
    void *base = nullptr;
    size_t len = 0;
    void *ptr = nullptr;
    template <class T>
    Placed(const std::vector<T> &v, bool at_end, bool writable)
    {
        const size_t page = sysconf(_SC_PAGESIZE);
        const size_t bytes = v.size() * sizeof(T);
        const size_t inner = (bytes + page - 1) / page * page;
        len = inner + 2 * page;
        base = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) { perror("mmap"); _exit(2); }
        char *lo = static_cast<char *>(base) + page;
        char *p = at_end ? lo + inner - bytes : lo;
        if (bytes) memcpy(p, v.data(), bytes);
        mprotect(base, page, PROT_NONE);
        mprotect(lo + inner, page, PROT_NONE);
        if (inner) mprotect(lo, inner, writable ? PROT_READ | PROT_WRITE : PROT_READ);
        ptr = p;
    }
    ~Placed() { munmap(base, len); }
    Placed(const Placed &) = delete;
    Placed &operator=(const Placed &) = delete;
    template <class T> T *as() const { return static_cast<T *>(ptr); }
};

static bool same_bits(double a, double b)
{
    if (a != a && b != b) return true;  // every NaN alike
    uint64_t x, y;
    memcpy(&x, &a, 8);
    memcpy(&y, &b, 8);
    return x == y;
}

static int failures = 0;
static void report(bool ok, const std::string &what)
{
    std::printf("check %s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    if (!ok) failures++;
}

struct StdfCase { std::vector<int> r1, r2; int n, k; };

// Ranks with tail pairs everywhere, so that every block and the remainder
// of the scan load their elements.
static StdfCase stdf_case(int n, int k, std::mt19937 &rng)
{
    StdfCase c{{}, {}, n, k};
    for (int i = 0; i < n; i++) {
        c.r1.push_back(1 + int(rng() % unsigned(n)));
        c.r2.push_back(1 + int(rng() % unsigned(n)));
    }
    return c;
}

static double stdf_plain(const StdfCase &c)
{
    double out = -1;
    stdf(c.r1.data(), c.r2.data(), &c.n, &c.k, &out);
    return out;
}

static double stdf_guarded(const StdfCase &c, bool at_end)
{
    Placed r1(c.r1, at_end, false), r2(c.r2, at_end, false);
    Placed n(std::vector<int>{c.n}, at_end, false), k(std::vector<int>{c.k}, at_end, false);
    Placed out(std::vector<double>{-1.0}, at_end, true);
    stdf(r1.as<int>(), r2.as<int>(), n.as<int>(), k.as<int>(), out.as<double>());
    return *out.as<double>();
}

int main()
{
    signal(SIGSEGV, on_fault);
    signal(SIGBUS, on_fault);
    std::mt19937 rng(12345);

    // stdf: n pairs of ranks, none read when n <= 0 (the vectors are empty
    // and start at an inaccessible page).
    std::vector<StdfCase> cases;
    for (int n : {-3, 0})
        for (int k : {-1, 0, 2}) cases.push_back({{}, {}, n, k});
    for (int n = 1; n <= 200; n++)
        for (int k : {1, n / 10 + 1, n - 1, n, n + 1, 0, -2})
            cases.push_back(stdf_case(n, k, rng));
    for (int n : {1000, 4099, 100003})
        for (int k : {1, n / 100, n / 10, n}) cases.push_back(stdf_case(n, k, rng));
    bool ok = true;
    for (const auto &c : cases) {
        current = "stdf";
        const double want = stdf_plain(c);
        ok &= same_bits(stdf_guarded(c, true), want) && same_bits(stdf_guarded(c, false), want);
    }
    report(ok, "stdf reads only the first n ranks (none for n <= 0) and writes only out[0], in " +
                   std::to_string(cases.size()) + " calls with guard pages on both sides");

    // ellsmith2 reads xy[0], xy[1] and a[0]; I3smith2 reads x[0] and a[0].
    const double pts[][3] = {{1, 2, 1}, {0, 0, 1}, {3, 0, 0}, {-1, 2, 1}, {1e300, 1e-300, 1},
                             {2, 2, 0}, {1, 1, 30}, {7e307, 1, 1}, {0.5, 0.1, -1}};
    ok = true;
    for (const auto &p : pts) {
        for (bool at_end : {true, false}) {
            current = "ellsmith2";
            Placed xy(std::vector<double>{p[0], p[1]}, at_end, false);
            Placed a(std::vector<double>{p[2]}, at_end, false);
            Placed out(std::vector<double>{-1.0}, at_end, true);
            ellsmith2(xy.as<double>(), a.as<double>(), out.as<double>());
            double plain = -1, xyp[2] = {p[0], p[1]};
            ellsmith2(xyp, &p[2], &plain);
            ok &= same_bits(*out.as<double>(), plain);

            current = "I3smith2";
            Placed x(std::vector<double>{p[0]}, at_end, false);
            Placed out3(std::vector<double>{-1.0}, at_end, true);
            I3smith2(x.as<double>(), a.as<double>(), out3.as<double>());
            I3smith2(&p[0], &p[2], &plain);
            ok &= same_bits(*out3.as<double>(), plain);
        }
    }
    report(ok, "ellsmith2 reads two elements of xy, I3smith2 one of x; both write only out[0]");

    // Threads: 8 at once on shared inputs, against one thread.
    current = "threads";
    std::vector<StdfCase> tc;
    for (int n : {1, 63, 64, 65, 1000, 50000})
        for (int k : {1, n / 10 + 1, n}) tc.push_back(stdf_case(n, k, rng));
    std::uniform_real_distribution<double> unif(0.0, 5.0);
    std::vector<double> xs(2000), ys(2000), as(2000);
    for (size_t i = 0; i < xs.size(); i++) { xs[i] = unif(rng); ys[i] = unif(rng); as[i] = unif(rng); }
    auto run = [&](std::vector<double> &res) {
        res.clear();
        for (int rep = 0; rep < 20; rep++) {
            for (const auto &c : tc) res.push_back(stdf_plain(c));
            for (size_t i = 0; i < xs.size(); i++) {
                double xy[2] = {xs[i], ys[i]}, o1, o2;
                ellsmith2(xy, &as[i], &o1);
                I3smith2(&xs[i], &as[i], &o2);
                res.push_back(o1);
                res.push_back(o2);
            }
        }
    };
    std::vector<double> single;
    run(single);
    std::vector<std::vector<double>> par(8);
    std::vector<std::thread> threads;
    for (auto &r : par) threads.emplace_back(run, std::ref(r));
    for (auto &t : threads) t.join();
    ok = true;
    for (const auto &r : par) {
        ok &= r.size() == single.size();
        for (size_t i = 0; ok && i < r.size(); i++) ok &= same_bits(r[i], single[i]);
    }
    report(ok, "8 threads on shared inputs give the single-threaded results bit for bit (" +
                   std::to_string(single.size()) + " calls each)");
    return failures ? 1 : 0;
}
