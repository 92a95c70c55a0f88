# The Debian package, made from the release build with `cpack -G DEB`: ppm2pcl and its man page,
# the CUPS filter in /usr/lib/cups/filter (root's, 0755) and the PPD in /usr/share/ppd/ppm2pcl.
# The libraries it needs are read off the binaries (dpkg-shlibdeps, from dpkg-dev); Ghostscript,
# which the filter starts to render PDF and PostScript, is named as well.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ppm2pcl)
set(CPACK_PACKAGE_VENDOR "ppm2pcl")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PPM images and documents to PCL 5 Color raster jobs, with a CUPS driver")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "ppm2pcl turns PPM, PGM and PBM images into exact, compact HP PCL 5 Color raster jobs for colour
laser printers. The package also holds a CUPS driver (a PPD for a generic PCL 5 colour laser and
its filter) that prints PDF and PostScript documents, rendered by Ghostscript, and portable maps.")
set(CPACK_PACKAGE_CONTACT "ppm2pcl developers <ppm2pcl@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS ghostscript)
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
# Debian keeps a package's licence in /usr/share/doc/<package>/copyright.
install(FILES "${PROJECT_SOURCE_DIR}/cmake/copyright" DESTINATION ${CMAKE_INSTALL_DOCDIR})
include(CPack)
