#pragma once
// The maker's deployment values, set as CMake cache entries (see CMakeLists.txt): the outside hosts
// that the page's policy admits and the key that update installers must be signed with.
#include <string_view>

namespace lirva::definition::deployment {

std::string_view cloud_web_host();        // the cloud-storage provider's web site
std::string_view cloud_content_domain();  // the provider's file-content domain; its subdomains serve files
std::string_view cover_image_host();      // the public book catalogue's cover images
std::string_view digital_library_host();  // where those covers redirect; its subdomains serve them
std::string_view reader_site_host();      // the maker's web reader
std::string_view download_host();         // the maker's update endpoint
std::string_view updater_pubkey();        // base64 of the minisign public-key file, 152 characters

}  // namespace lirva::definition::deployment
