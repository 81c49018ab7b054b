/*
 * Returns deployment hosts that are compiled in as string macros, so each returned view points at
 * a literal that lasts for the whole program.
 */
#include "definition/deployment.h"

namespace lirva::definition::deployment {

std::string_view cloud_web_host() { return LIRVA_CLOUD_WEB_HOST; }
std::string_view cloud_content_domain() { return LIRVA_CLOUD_CONTENT_DOMAIN; }
std::string_view cover_image_host() { return LIRVA_COVER_IMAGE_HOST; }
std::string_view digital_library_host() { return LIRVA_DIGITAL_LIBRARY_HOST; }
std::string_view reader_site_host() { return LIRVA_READER_SITE_HOST; }

}  // namespace lirva::definition::deployment
