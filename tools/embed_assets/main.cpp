// embed_assets --root DIR --output FILE --function NAME [--jobs N]
// Compiles every file under DIR into FILE, a C++ source defining lirva::definition::NAME().
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>

#include "asset_tree.h"
#include "parallel_compress.h"
#include "script_hash.h"
#include "source_writer.h"

namespace {

using Options = std::map<std::string, std::string>;

Options parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) options[argv[i]] = argv[i + 1];
    for (const char* key : {"--root", "--output", "--function"}) {
        if (!options.contains(key)) throw std::runtime_error(std::string("missing ") + key);
    }
    return options;
}

// Quality 11 takes about two seconds per megabyte, so the files are compressed side by side.
unsigned jobs(const Options& options) {
    auto it = options.find("--jobs");
    unsigned count = it != options.end() ? static_cast<unsigned>(std::stoul(it->second)) : 0;
    return count ? count : std::thread::hardware_concurrency();
}

void embed(const Options& options) {
    const auto files = embed_assets::read_tree(options.at("--root"));
    std::vector<std::string> hashes;
    for (const auto& file : files) {
        if (embed_assets::is_script(file.path))
            hashes.push_back(embed_assets::script_hash_source(file.bytes));
    }
    const auto stored = embed_assets::compress_all(files, jobs(options));
    // Written aside and renamed, so an interrupted run never leaves a half source that looks current.
    std::filesystem::path output = options.at("--output");
    auto partial = output;
    partial += ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        embed_assets::write_source(out, stored, hashes, options.at("--function"));
        if (!out.flush()) throw std::runtime_error("cannot write " + partial.string());
    }
    std::filesystem::rename(partial, output);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        embed(parse_options(argc, argv));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "embed_assets: %s\n", e.what());
        return 1;
    }
}
