/*
 * Checks release endpoints for a newer version, then downloads, verifies and starts its installer.
 * check tries the endpoints in order and uses the first one that answers with a manifest. A 204,
 * or a version that is not newer, means no update; otherwise this platform's entry becomes an
 * Update. download_and_install parses the key and signature, streams the installer into a
 * PrivateDownload while hashing it and keeping its first bytes, and verifies the signature. It
 * then names the file by its detected kind, hands it over and ends the program. Both paths build
 * their HTTP options from the settings, the test seams and the program's stop signal.
 */
#include "gantry/updater/updater.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

#include "endpoint.h"
#include "handover.h"
#include "http_get.h"
#include "manifest.h"
#include "minisign.h"
#include "private_download.h"

namespace gantry::updater {
namespace {

// A manifest is a few kilobytes; anything near this is not one.
constexpr std::size_t kManifestLimit = 4u << 20;
// An installer is a few MiB; the bound keeps a body that never ends from filling the disk.
constexpr std::uint64_t kInstallerLimit = std::uint64_t{GANTRY_UPDATER_MAX_INSTALLER_MIB} << 20;

#ifdef _WIN32
constexpr const char* kTarget = "windows";
#else
constexpr const char* kTarget = "linux";
#endif
#if defined(__x86_64__) || defined(_M_X64)
constexpr const char* kArch = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
constexpr const char* kArch = "aarch64";
#else
constexpr const char* kArch = "unknown";
#endif

// The first bytes of a download, kept as they stream past for telling the installer's kind.
struct Head {
    std::array<std::uint8_t, kKindHeadSize> bytes{};
    std::size_t size = 0;
    void take(std::span<const std::uint8_t> piece) {
        // Copies only until the buffer is full. For example, after a 10-byte first piece, the rest
        // of the buffer comes from the start of the second piece, and later pieces add nothing.
        const std::size_t n = std::min(piece.size(), bytes.size() - size);
        std::copy_n(piece.begin(), n, bytes.begin() + size);
        size += n;
    }
    std::span<const std::uint8_t> view() const { return {bytes.data(), size}; }
};

// The last path segment of the address, reduced to harmless characters, ending as the kind expects.
std::string installer_name(const std::string& url, InstallerKind kind) {
    const std::string path = url.substr(0, url.find_first_of("?#"));
    // With no slash, find_last_of returns npos and npos + 1 wraps to 0, which keeps the whole
    // path. The name is then capped at 96 characters.
    std::string name = path.substr(path.find_last_of('/') + 1).substr(0, 96);
    std::erase_if(name, [](char c) {
        return !std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.';
    });
    // Leading dots are removed, so the name never starts with a dot. A name made only of dots
    // becomes empty and then "installer".
    name.erase(0, name.find_first_not_of('.'));
    if (name.empty()) name = "installer";
    const auto extension = installer_extension(kind);
    // The kind's extension is added only when it is missing. If that extension were ".exe",
    // "setup.exe" would stay as it is and "setup" would become "setup.exe".
    return name.ends_with(extension) ? name : name + std::string(extension);
}

std::optional<std::string> system_root() {
    const char* root = std::getenv("SYSTEMROOT");
    return root ? std::optional<std::string>(root) : std::nullopt;
}

}  // namespace

Updater::Updater(UpdaterSettings settings, ProgramInfo program, TestSeams seams,
                 std::function<void()> end_program)
    : settings_(std::move(settings)),
      program_(std::move(program)),
      seams_(std::move(seams)),
      end_program_(std::move(end_program)) {}

base::Result<Updater> Updater::build(UpdaterSettings settings, ProgramInfo program, TestSeams seams,
                                     std::function<void()> end_program) {
    // At least one endpoint is required, or check would have nothing to try.
    if (settings.endpoints.empty()) return base::fail("Updater does not have any endpoints set.");
    return Updater(std::move(settings), std::move(program), std::move(seams), std::move(end_program));
}

std::vector<std::string> Updater::platform_keys() const {
    const std::string key = std::string(kTarget) + "-" + kArch;
    if (program_.bundle_type.empty()) return {key};
    // The most specific key comes first. With bundle type "deb" on x86_64 Linux the keys are
    // "linux-x86_64-deb" then "linux-x86_64".
    return {key + "-" + program_.bundle_type, key};
}

namespace {

HttpOptions http_options(const UpdaterSettings& s, const TestSeams& seams, const ProgramInfo& program) {
    return {.insecure_transport = s.dangerous_insecure_transport_protocol,
            .accept_invalid_certs = s.dangerous_accept_invalid_certs,
            .accept_invalid_hostnames = s.dangerous_accept_invalid_hostnames,
            .trust_anchors = seams.trust_anchors,
            .stop = program.ending};
}

// "1 GiB", "64 KiB", or a count of bytes, for naming a bound.
std::string size_text(std::uint64_t bytes) {
    // A unit is used only when it divides the bound exactly. 1 << 30 gives "1 GiB", while 1536
    // gives "1536 bytes" because it is not a whole number of KiB.
    for (const auto& [shift, unit] : {std::pair{30, " GiB"}, std::pair{20, " MiB"}, std::pair{10, " KiB"}})
        if (bytes >= (std::uint64_t{1} << shift) && bytes % (std::uint64_t{1} << shift) == 0)
            return std::to_string(bytes >> shift) + unit;
    return std::to_string(bytes) + " bytes";
}

struct FetchedManifest {
    bool no_update = false;  // the endpoint answered 204
    std::optional<ReleaseManifest> manifest;
};

base::Result<FetchedManifest> fetch_manifest(const std::string& url, const HttpOptions& options) {
    std::string body;
    auto status = http_get(url, "application/json", options,
                           [&body](std::span<const std::uint8_t> piece) -> base::Result<void> {
                               // The bound is checked before appending, so the body never grows
                               // past kManifestLimit.
                               if (body.size() + piece.size() > kManifestLimit)
                                   return base::fail("the release JSON is larger than 4 MiB");
                               body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
                               return {};
                           });
    if (!status) return tl::unexpected(status.error());
    // 204 is checked before success() and means the server has no update; the body is not parsed.
    if (status->code == 204) return FetchedManifest{true, std::nullopt};
    if (!status->success()) return base::fail("Could not fetch a valid release JSON from the remote");
    auto manifest = ReleaseManifest::parse(body);
    if (!manifest) return tl::unexpected(manifest.error());
    return FetchedManifest{false, std::move(*manifest)};
}

}  // namespace

base::Result<std::optional<Update>> Updater::check() const {
    const EndpointValues values{program_.version.to_string(), kTarget, kArch, program_.bundle_type};
    const auto options = http_options(settings_, seams_, program_);
    base::Error last{"Could not fetch a valid release JSON from the remote"};
    for (const auto& endpoint : settings_.endpoints) {
        auto fetched = fetch_manifest(fill_endpoint(endpoint, values), options);
        if (!fetched) {
            // A failed endpoint is remembered and the next one is tried. When all of them fail,
            // only the last failure is reported.
            last = fetched.error();
            continue;
        }
        if (fetched->no_update) return std::nullopt;
        const auto& manifest = *fetched->manifest;
        // The platform's entry is required even when the version is not newer.
        auto entry = manifest.entry_for(platform_keys());
        // A missing platform entry ends the check with an error instead of moving on to the next
        // endpoint.
        if (!entry) return tl::unexpected(entry.error());
        // Only a strictly greater precedence counts; an equal or older published version means no
        // update.
        if (manifest.version.precedence(program_.version) != std::strong_ordering::greater)
            return std::nullopt;
        return Update{manifest.version_text, manifest.notes, manifest.pub_date, std::move(entry->url),
                      std::move(entry->signature)};
    }
    return tl::unexpected(last);
}

base::Result<void> Updater::download_and_install(const Update& update) const {
    // Key and signature are parsed before the download starts, so bad ones fail without any
    // transfer.
    auto key = MinisignKey::parse(settings_.pubkey);
    if (!key) return tl::unexpected(key.error());
    auto signature = MinisignSignature::parse(update.signature);
    if (!signature) return tl::unexpected(signature.error());
    auto download = PrivateDownload::create();
    if (!download) return tl::unexpected(download.error());
    // A test seam can replace the configured bound.
    const std::uint64_t limit = seams_.installer_limit.value_or(kInstallerLimit);
    std::uint64_t received = 0;
    FileHasher hasher;
    Head head;
    auto status =
        http_get(update.download_url, "application/octet-stream", http_options(settings_, seams_, program_),
                 [&](std::span<const std::uint8_t> piece) -> base::Result<void> {
                     // The count is updated before the check, so a piece that crosses the bound is
                     // rejected before any of it is hashed or written.
                     received += piece.size();
                     if (received > limit)
                         return base::fail("the installer is larger than " + size_text(limit));
                     hasher.update(piece);
                     head.take(piece);
                     return download->write(piece);
                 });
    if (!status) return tl::unexpected(status.error());
    if (!status->success())
        return base::fail("`Download request failed with status: " + status->text() + "`");
    // A prehashed signature uses the hash built while streaming. A plain one needs the whole file,
    // which is read back through the mapped download.
    const auto verified = signature->prehashed
                              ? verify_prehashed(*key, *signature, hasher.finish())
                              : download->check_contents([&](std::span<const std::uint8_t> file) {
                                    return verify_file(*key, *signature, file);
                                });
    if (!verified) return verified;
    // The kind is judged from the first bytes kept in head, and only after the signature has been
    // verified.
    const auto kind = installer_kind(head.view());
    if (!kind) return base::fail("invalid updater binary format");
    auto installer = download->rename_to(installer_name(update.download_url, *kind));
    if (!installer) return tl::unexpected(installer.error());
    const HandoverInput input{*kind, *installer, program_.args, settings_.windows, system_root()};
    // If the handover fails, the download is not kept, so its folder is removed when `download`
    // goes out of scope.
    if (auto started = start_handover(input, seams_.privileged_installer); !started) return started;
    // keep is called only once the handover has started, which leaves the file in place for the
    // installer.
    download->keep();
    if (end_program_) end_program_();
    return {};
}

}  // namespace gantry::updater
