# The Debian package of the program, made by CPack from the install rules (`cpack -G DEB` in the build
# folder; see README). A build meant for it is configured with -DGANTRY_BUNDLE_TYPE=deb, so that the
# program it holds looks for its updates under the package's platform key first.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lirva)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quillwrent")
set(CPACK_PACKAGE_CONTACT "Quillwrent <lirva@quillwrent.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Typographic ebook reader for the desktop")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
# The libraries the program links decide the package's dependencies.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
