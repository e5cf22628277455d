// Support containers and strings against the standard library, with the ours/std time ratio of
// each pair printed after the run.
#include "support/TvMap.h"
#include "support/TvStringEx.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// The fixed seed makes the key sequence the same on each call with the same n, so both maps of a
// pair work on equal keys in equal order. Keys may repeat; a repeated key just writes its own
// value again.
std::vector<std::uint32_t> RandomKeys(std::size_t n) {
    std::mt19937 rng(42);
    std::vector<std::uint32_t> keys(n);
    for (auto& k : keys)
        k = rng();
    return keys;
}

// Each iteration starts from an empty map, so the measured time covers construction, the inserts
// with their growth, and destruction. The keys are made before the loop and are not timed.
template <class Map> void MapInsert(benchmark::State& state) {
    const auto keys = RandomKeys(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        Map map;
        for (std::uint32_t k : keys)
            map[k] = k;
        benchmark::DoNotOptimize(map);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The branch is chosen at compile time: a map with a Lookup member is asked for a pointer, one
// without is searched through find. The branch not taken is never instantiated, so neither map
// needs the other's interface.
template <class Map> bool Contains(const Map& map, std::uint32_t k) {
    if constexpr (requires { map.Lookup(k); })
        return map.Lookup(k) != nullptr;
    else
        return map.find(k) != map.end();
}

template <class Map> void MapLookup(benchmark::State& state) {
    const auto keys = RandomKeys(static_cast<std::size_t>(state.range(0)));
    Map map;
    for (std::uint32_t k : keys)
        map[k] = k;
    // The probes are the inserted keys in reverse order, so each search succeeds; the cost of a
    // miss is not measured here.
    std::vector<std::uint32_t> probes(keys.rbegin(), keys.rend());
    for (auto _ : state) {
        std::size_t found = 0;
        for (std::uint32_t k : probes)
            found += Contains(map, k);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The string grows one character at a time from empty with nothing reserved, so the cost of
// enlarging its storage is part of the result.
template <class Str> void StringAppend(benchmark::State& state) {
    for (auto _ : state) {
        Str s;
        for (int i = 0; i < state.range(0); ++i) {
            if constexpr (std::is_same_v<Str, TvStringEx>)
                s.Append('x');
            else
                s.push_back('x');
        }
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Every character by index: linear per access for the UTF-8 string, constant for std::string.
template <class Str> void StringIndex(benchmark::State& state) {
    // The text is pure ASCII, so characters and bytes have the same count and the index limit
    // below is right for both string types.
    const std::string text(static_cast<std::size_t>(state.range(0)), 'a');
    const Str s(text.c_str());
    for (auto _ : state) {
        std::uint32_t sum = 0;
        for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(state.range(0)); ++i) {
            if constexpr (std::is_same_v<Str, TvStringEx>)
                sum += s.GetAt(i);
            else
                sum += static_cast<unsigned char>(s[i]);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

using Ours = TvMap<std::uint32_t, std::uint32_t>;
using Std = std::map<std::uint32_t, std::uint32_t>;

// PrintRatios finds pairs by the "/ours" and "/std" parts added here, so a change to either must
// be made in both places.
void RegisterPair(const std::string& what, void (*ours)(benchmark::State&),
                  void (*theirs)(benchmark::State&), std::initializer_list<std::int64_t> sizes) {
    // Each pair runs back to back; the size argument completes the name: "map_insert/ours/1000".
    for (std::int64_t n : sizes) {
        benchmark::RegisterBenchmark((what + "/ours").c_str(), ours)->Arg(n);
        benchmark::RegisterBenchmark((what + "/std").c_str(), theirs)->Arg(n);
    }
}

// Prints the runs as usual and remembers each time, so pairs can be compared at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // Runs are kept by full name; a later run with the same name replaces the earlier time.
        for (const auto& run : runs)
            m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const {
        std::printf("\n%-28s %10s\n", "pair", "ours/std");
        for (const auto& [name, time] : m_times) {
            const auto at = name.find("/ours/");
            if (at == std::string::npos)
                continue;
            // For "map_insert/ours/1000" the match is at 10, and the 6 skips "/ours/", which
            // leaves "1000" and gives "map_insert/std/1000" as the name to look up.
            const std::string other = name.substr(0, at) + "/std/" + name.substr(at + 6);
            const auto it = m_times.find(other);
            // A pair with one side filtered out on the command line is skipped, and a zero time is
            // never divided by. A ratio below 1 means ours took less time.
            if (it != m_times.end() && it->second > 0)
                std::printf("%-28s %10.2f\n",
                            (name.substr(0, at) + "/" + name.substr(at + 6)).c_str(),
                            time / it->second);
        }
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char** argv) {
    RegisterPair("map_insert", MapInsert<Ours>, MapInsert<Std>, {1000, 100000});
    RegisterPair("map_lookup", MapLookup<Ours>, MapLookup<Std>, {1000, 100000});
    RegisterPair("string_append", StringAppend<TvStringEx>, StringAppend<std::string>,
                 {100, 10000});
    RegisterPair("string_index", StringIndex<TvStringEx>, StringIndex<std::string>, {16, 256});
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows from argv, so whatever is left is an error
    // and nothing is run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The ratios need both halves of each pair, so they are printed only after all runs have been
    // reported.
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
