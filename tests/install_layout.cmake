# Installs the build into a scratch folder twice, with the default prefix (under DESTDIR) and
# with --prefix, and checks where the CUPS driver and the printer application land, that the
# filter is 0755, and that the systemd unit runs the installed server.
#   cmake -DBUILD_DIR=... -DSCRATCH=... -DSERVER_BIN=... -P install_layout.cmake
file(REMOVE_RECURSE "${SCRATCH}")

function(check_installed path)
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endfunction()

function(check_program path)
  check_installed("${path}")
  execute_process(COMMAND stat -c %a "${path}" OUTPUT_VARIABLE mode
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT mode STREQUAL "755")
    message(FATAL_ERROR "${path} has mode ${mode}, not 755")
  endif()
endfunction()

set(ENV{DESTDIR} "${SCRATCH}/destdir")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix /usr/local
  RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
check_program("${SCRATCH}/destdir${SERVER_BIN}/filter/ppm2pcl-cups")
check_installed("${SCRATCH}/destdir/usr/share/ppd/ppm2pcl/ppm2pcl.ppd")
check_installed("${SCRATCH}/destdir/usr/share/ppd/ppm2pcl/ppm2pcl-mono.ppd")
check_installed("${SCRATCH}/destdir/usr/share/ppd/ppm2pcl/ppm2pcl-pclxl.ppd")
check_installed("${SCRATCH}/destdir/usr/share/ppd/ppm2pcl/ppm2pcl-pclxl-mono.ppd")
check_program("${SCRATCH}/destdir/usr/local/bin/ppm2pcl")
check_program("${SCRATCH}/destdir/usr/local/bin/ppm2pcl-printer-app")
check_installed("${SCRATCH}/destdir/usr/local/lib/systemd/system/ppm2pcl-printer-app.service")
file(READ "${SCRATCH}/destdir/usr/local/lib/systemd/system/ppm2pcl-printer-app.service" unit)
if(NOT unit MATCHES "ExecStart=/usr/local/bin/ppm2pcl-printer-app server")
  message(FATAL_ERROR "the systemd unit does not run the installed server:\n${unit}")
endif()

unset(ENV{DESTDIR})
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${SCRATCH}/prefix"
  RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install --prefix failed")
endif()
check_program("${SCRATCH}/prefix/lib/cups/filter/ppm2pcl-cups")
check_installed("${SCRATCH}/prefix/share/ppd/ppm2pcl/ppm2pcl.ppd")
check_installed("${SCRATCH}/prefix/share/ppd/ppm2pcl/ppm2pcl-mono.ppd")
check_installed("${SCRATCH}/prefix/share/ppd/ppm2pcl/ppm2pcl-pclxl.ppd")
check_installed("${SCRATCH}/prefix/share/ppd/ppm2pcl/ppm2pcl-pclxl-mono.ppd")
check_installed("${SCRATCH}/prefix/lib/systemd/system/ppm2pcl-printer-app.service")
file(REMOVE_RECURSE "${SCRATCH}")
