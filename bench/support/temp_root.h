#pragma once
// A scratch folder for one benchmark run, removed with everything in it at the end.
#include <stdlib.h>

#include <filesystem>
#include <string>

class TempRoot {
  public:
    TempRoot() {
        std::string pattern = "/tmp/lirva-bench-XXXXXX";
        path = std::filesystem::canonical(::mkdtemp(pattern.data()));
    }
    ~TempRoot() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};
