// What the whole-process benchmarks share: running a program with its output
// thrown away, rounds in shuffled orders, and the median of a peer's times.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace pdl::bench {

// True when the program exited 0.
inline bool RunQuiet(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&io, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int spawned = posix_spawnp(&pid, argv[0], &io, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&io);
    int status = 0;
    return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// `rounds` rounds, each calling body(k) once for every peer k, in an order
// shuffled every round from a fixed seed: the machine's load falls on all peers
// alike, and none always runs after the same one.
template <class Body> void ShuffledRounds(size_t peers, int rounds, unsigned seed, Body body) {
    std::mt19937 shuffle(seed);
    std::vector<size_t> order(peers);
    for (size_t k = 0; k < peers; ++k)
        order[k] = k;
    for (int r = 0; r < rounds; ++r) {
        std::shuffle(order.begin(), order.end(), shuffle);
        for (const size_t k : order)
            body(k);
    }
}

// -1 for none.
inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? -1 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace pdl::bench
