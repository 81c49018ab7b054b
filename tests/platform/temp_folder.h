#pragma once
// A fresh folder under the system's temp folder, removed with everything in it at the end of a test.
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lirva::testing {

class TempFolder {
  public:
    explicit TempFolder(const std::filesystem::path& under = std::filesystem::temp_directory_path()) {
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            auto candidate = under / ("lirva-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(candidate)) {
                path_ = std::filesystem::canonical(candidate);
                return;
            }
        }
        throw std::runtime_error("no fresh temp folder");
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes a file (making its folders) and answers its full path.
    std::filesystem::path write(const std::filesystem::path& relative, std::string_view content = "x") const {
        std::filesystem::path full = path_ / relative;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary)
            .write(content.data(), static_cast<std::streamsize>(content.size()));
        return full;
    }

    std::filesystem::path folder(const std::filesystem::path& relative) const {
        std::filesystem::path full = path_ / relative;
        std::filesystem::create_directories(full);
        return full;
    }

    // Under the system's memory file system where it has one: tens of thousands of folders made and
    // removed there cost no disk work.
    static TempFolder in_memory() {
        const std::filesystem::path shared_memory = "/dev/shm";
        return std::filesystem::is_directory(shared_memory) ? TempFolder(shared_memory) : TempFolder();
    }

  private:
    std::filesystem::path path_;
};

// The process's current directory set to a folder for one scope.
class InFolder {
  public:
    explicit InFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(previous_); }

  private:
    std::filesystem::path previous_;
};

}  // namespace lirva::testing
