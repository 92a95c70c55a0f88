# The Debian package, made from the release build with `cpack -G DEB`: ppm2pcl and its man page,
# the CUPS filter in /usr/lib/cups/filter (root's, 0755), the PPD in /usr/share/ppd/ppm2pcl, and
# the printer application with its systemd unit, which the maintainer scripts enable and start
# as debhelper would. The libraries it needs are read off the binaries (dpkg-shlibdeps, from
# dpkg-dev); Ghostscript, which renders PDF and PostScript, is named as well. The binaries are
# stripped and the man pages and changelog compressed, as Debian's policy asks.
set(PPM2PCL_PACKAGE_MAINTAINER "ppm2pcl developers <maintainers@ppm2pcl.org>" CACHE STRING
  "The Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ppm2pcl)
set(CPACK_PACKAGE_VENDOR "ppm2pcl")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PPM images and documents to PCL 5 Color raster jobs")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "ppm2pcl turns PPM, PGM and PBM images into exact, compact HP PCL 5 Color
raster jobs for colour laser printers. The package also holds a CUPS driver
(a PPD for a generic PCL 5 colour laser and its filter), which prints PDF and
PostScript documents rendered by Ghostscript, and a printer application on
PAPPL, to which phones and computers print with no driver at all.")
set(CPACK_PACKAGE_CONTACT "${PPM2PCL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The printer application runs only on the PAPPL releases that its workarounds were tested on
# (printer-app/pappl_fixes/README.md), so the package takes the release it was built with and no
# other: libpappl1 keeps its name from 1.3 to 1.4, and shlibdeps alone would take any later one.
string(REGEX MATCH "^[0-9]+\\.[0-9]+\\.[0-9]+" pappl_release "${PAPPL_VERSION}")
string(REGEX REPLACE "^([0-9]+\\.[0-9]+)\\.([0-9]+)$" "\\2" pappl_patch "${pappl_release}")
string(REGEX REPLACE "^([0-9]+\\.[0-9]+)\\.([0-9]+)$" "\\1" pappl_line "${pappl_release}")
math(EXPR pappl_next_patch "${pappl_patch} + 1")
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "ghostscript, libpappl1 (>= ${pappl_release}), libpappl1 (<< ${pappl_line}.${pappl_next_patch}~)")
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${PROJECT_SOURCE_DIR}/cmake/debian/postinst"
  "${PROJECT_SOURCE_DIR}/cmake/debian/prerm" "${PROJECT_SOURCE_DIR}/cmake/debian/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Debian keeps a package's licence in /usr/share/doc/<package>/copyright, and the changelog of
# a native package as changelog.gz beside it.
install(FILES "${PROJECT_SOURCE_DIR}/cmake/copyright" DESTINATION ${CMAKE_INSTALL_DOCDIR})
add_custom_command(OUTPUT "${PROJECT_BINARY_DIR}/changelog.gz"
  COMMAND gzip -9n -c "${PROJECT_SOURCE_DIR}/cmake/changelog" > "${PROJECT_BINARY_DIR}/changelog.gz"
  DEPENDS "${PROJECT_SOURCE_DIR}/cmake/changelog" VERBATIM)
add_custom_target(package_changelog ALL DEPENDS "${PROJECT_BINARY_DIR}/changelog.gz")
install(FILES "${PROJECT_BINARY_DIR}/changelog.gz" DESTINATION ${CMAKE_INSTALL_DOCDIR})
include(CPack)
