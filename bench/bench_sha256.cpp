// SPDX-License-Identifier: GPL-3.0-or-later
// Full-content SHA-256 as Delete Duplicates computes it, against OpenSSL's own figure for this
// machine, measured side by side in one run:
//   - LightningFastSHA256/PageCache: lightningFastSHA256 on a file in the page cache (1 GiB by
//     default; NUVATO_BENCH_SHA_MIB changes it), the digest cache emptied before every pass so the
//     file is really read and hashed;
//   - ReadAndHash/OneThread: the same reads and digest with no read-ahead thread, which is how
//     files below 16 MiB are hashed; the cores counter shows what the read-ahead costs in CPU;
//   - EvpSha256/InMemory: the EVP loop `openssl speed -evp sha256` runs, over one 16 KiB block
//     in memory, on one core;
//   - the figure of `openssl speed -evp sha256` itself (16,384-byte column), run before the
//     benchmarks and printed with the ratio.
// The goal is at least 90% of OpenSSL's figure.

#include "core/fingerprints.h"
#include "core/hash_cache.h"
#include "core/platform/read_buffer.h"
#include "core/read_ahead.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <openssl/evp.h>
#include <optional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace nuvato;

struct BenchFile {
    std::filesystem::path path;
    std::int64_t size = 0;
    Timestamp modified{};
};

std::int64_t fileMebibytes() {
    const char* value = std::getenv("NUVATO_BENCH_SHA_MIB");
    const long mebibytes = value != nullptr ? std::strtol(value, nullptr, 10) : 1024;
    return mebibytes > 0 ? mebibytes : 1024;
}

bool fileMade = false;

// Writes the file once per run; having just been written, it sits in the page cache.
const BenchFile& benchFile() {
    static const BenchFile file = [] {
        BenchFile made;
        made.path = std::filesystem::temp_directory_path() /
                    ("nuvato-bench-sha256-" + std::to_string(getpid()));
        made.size = fileMebibytes() * 1024 * 1024;
        std::vector<char> block(1024 * 1024);
        std::uint64_t state = 0x9e3779b97f4a7c15ULL;
        for (auto& byte : block) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            byte = static_cast<char>(state);
        }
        std::ofstream out(made.path, std::ios::binary | std::ios::trunc);
        for (std::int64_t written = 0; written < made.size;
             written += static_cast<std::int64_t>(block.size())) {
            block[0] = static_cast<char>(written >> 20); // no two mebibytes alike
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        out.close();
        made.modified = std::chrono::system_clock::now();
        fileMade = true;
        // One pass to make sure every page is in memory before timing starts.
        if (!lightningFastSHA256(made.path, made.size, made.modified)) {
            std::fprintf(stderr, "cannot read %s\n", made.path.c_str());
            std::filesystem::remove(made.path);
            std::exit(1);
        }
        return made;
    }();
    return file;
}

// `openssl speed -evp sha256` on one core, the 16,384-byte column, in bytes per second.
std::optional<double> opensslSpeedBytesPerSecond() {
    FILE* pipe = popen("openssl speed -seconds 3 -evp sha256 2>/dev/null", "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        output += buffer;
    }
    pclose(pipe);
    // The last line: "sha256  98264.33k  311156.58k ... 1498267.65k", in 1000s of bytes per second.
    std::istringstream lines(output);
    std::string line;
    std::string last;
    while (std::getline(lines, line)) {
        if (line.rfind("sha256", 0) == 0) {
            last = line;
        }
    }
    std::istringstream fields(last);
    std::string name;
    std::string column;
    std::string sixteenKiB;
    fields >> name;
    while (fields >> column) {
        sixteenKiB = column;
    }
    if (sixteenKiB.empty()) {
        return std::nullopt;
    }
    return std::strtod(sixteenKiB.c_str(), nullptr) * 1000.0;
}

// CPU seconds of the whole process, every thread included.
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double opensslFigure = 0; // bytes per second, 0 when openssl could not be run
double lightningFigure = 0;

void LightningFastSHA256PageCache(benchmark::State& state) {
    const BenchFile& file = benchFile();
    std::int64_t bytes = 0;
    const double cpuStarted = processCpuSeconds();
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        HashCache::shared().clear();
        auto digest = lightningFastSHA256(file.path, file.size, file.modified);
        benchmark::DoNotOptimize(digest);
        if (!digest) {
            state.SkipWithError("read failed");
            return;
        }
        bytes += file.size;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    state.SetBytesProcessed(bytes);
    state.counters["cores"] = (processCpuSeconds() - cpuStarted) / seconds;
    lightningFigure = static_cast<double>(bytes) / seconds;
    if (opensslFigure > 0) {
        state.counters["of_openssl_speed"] = lightningFigure / opensslFigure;
    }
}
BENCHMARK(LightningFastSHA256PageCache)
    ->Name("LightningFastSHA256/PageCache")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(5.0);

void ReadAndHashOneThread(benchmark::State& state) {
    const BenchFile& file = benchFile();
    const ReadBuffer buffer(8 * 1024 * 1024);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    std::int64_t bytes = 0;
    const double cpuStarted = processCpuSeconds();
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::error_code ec;
        const auto handle = localFileSystem().openForReading(file.path, ec);
        EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
        ec = readInPieces(*handle, buffer.bytes(), [&](std::span<const std::byte> piece) {
            return EVP_DigestUpdate(context, piece.data(), piece.size()) == 1;
        });
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(context, digest, &length);
        benchmark::DoNotOptimize(digest);
        bytes += file.size;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EVP_MD_CTX_free(context);
    state.SetBytesProcessed(bytes);
    state.counters["cores"] = (processCpuSeconds() - cpuStarted) / seconds;
    if (opensslFigure > 0) {
        state.counters["of_openssl_speed"] = static_cast<double>(bytes) / seconds / opensslFigure;
    }
}
BENCHMARK(ReadAndHashOneThread)
    ->Name("ReadAndHash/OneThread")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(5.0);

void EvpSha256InMemory(benchmark::State& state) {
    const std::vector<unsigned char> block(static_cast<std::size_t>(state.range(0)), 0x5a);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
    for (auto _ : state) {
        EVP_DigestUpdate(context, block.data(), block.size());
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, digest, &length);
    benchmark::DoNotOptimize(digest);
    EVP_MD_CTX_free(context);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(EvpSha256InMemory)->Name("EvpSha256/InMemory")->Arg(16384)->Arg(8 << 20)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (const auto figure = opensslSpeedBytesPerSecond()) {
        opensslFigure = *figure;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (fileMade) {
        std::error_code ec;
        std::filesystem::remove(benchFile().path, ec);
    }
    if (opensslFigure > 0) {
        std::printf("openssl speed -evp sha256 (16384-byte blocks, one core): %.0f MB/s\n",
                    opensslFigure / 1e6);
    } else {
        std::printf("openssl speed could not be run\n");
    }
    if (lightningFigure > 0) {
        std::printf("lightningFastSHA256 on a %lld MiB file in the page cache: %.0f MB/s",
                    static_cast<long long>(fileMebibytes()), lightningFigure / 1e6);
        if (opensslFigure > 0) {
            std::printf(" (%.1f%% of openssl speed)", 100.0 * lightningFigure / opensslFigure);
        }
        std::printf("\n");
    }
    return 0;
}
