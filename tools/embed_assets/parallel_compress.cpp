/*
 * Compresses a list of files with Brotli across several threads. Threads claim positions from a
 * shared atomic counter over a largest-first order. Each result is written into the slot at its
 * file's own index, so the output keeps the input order without locking. The first exception is
 * kept under a mutex and rethrown once every thread has joined.
 */
#include "parallel_compress.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <numeric>
#include <thread>

#include "brotli_compress.h"

namespace embed_assets {
namespace {

// Largest first, so that one big library started last does not leave the other threads idle.
std::vector<std::size_t> largest_first(const std::vector<SourceFile>& files) {
    std::vector<std::size_t> order(files.size());
    std::iota(order.begin(), order.end(), 0);
    // stable_sort keeps equal-sized files in their input order.
    std::stable_sort(order.begin(), order.end(),
                     [&](auto a, auto b) { return files[a].bytes.size() > files[b].bytes.size(); });
    return order;
}

}  // namespace

std::vector<StoredFile> compress_all(const std::vector<SourceFile>& files, unsigned jobs) {
    std::vector<StoredFile> stored(files.size());
    const auto order = largest_first(files);
    std::atomic<std::size_t> next{0};
    std::mutex failure_mutex;
    std::exception_ptr failure;
    auto work = [&] {
        // next++ hands each position to exactly one thread, and a thread stops once the counter
        // passes the end.
        for (auto at = next++; at < order.size(); at = next++) {
            const auto& file = files[order[at]];
            try {
                stored[order[at]] = {file.path, brotli_compress(file.bytes), file.bytes.size()};
            } catch (...) {
                std::lock_guard lock(failure_mutex);
                // Later failures are dropped, and the remaining files are still compressed.
                if (!failure) failure = std::current_exception();
            }
        }
    };
    {
        // The jthreads join when this block ends, so stored and failure are complete before they
        // are read. A jobs value of zero still starts one thread.
        std::vector<std::jthread> workers;
        for (unsigned j = 0; j < std::max(1u, jobs); ++j) workers.emplace_back(work);
    }
    if (failure) std::rethrow_exception(failure);
    return stored;
}

}  // namespace embed_assets
