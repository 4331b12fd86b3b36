// Runs a program N times and prints the median wall time from exec to exit and the median peak RSS of
// the child (getrusage through wait4), as "median_ms median_rss_kb runs failures".
// Usage: measure_startup RUNS program [args...]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

double nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

template <typename T>
T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s RUNS program [args...]\n", argv[0]);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    std::vector<double> wallMs;
    std::vector<long> rssKb;
    int failures = 0;
    for (int i = 0; i < runs; ++i) {
        const double start = nowMs();
        const pid_t pid = fork();
        if (pid == 0) {
            execvp(argv[2], argv + 2);
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) {
            ++failures;
            continue;
        }
        const double elapsed = nowMs() - start;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ++failures;
            continue;
        }
        wallMs.push_back(elapsed);
        rssKb.push_back(usage.ru_maxrss);
    }
    if (wallMs.empty()) {
        std::printf("nan nan 0 %d\n", failures);
        return 1;
    }
    std::printf("%.1f %ld %zu %d\n", median(wallMs), median(rssKb), wallMs.size(), failures);
    return failures ? 1 : 0;
}
