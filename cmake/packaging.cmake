# What an install puts in place, and the packages CPack makes of it: a Debian package on Linux,
# a ZIP for Windows from the MinGW-w64 cross-build. `cpack` in a build directory writes them.
#
# Installed on Linux: the programs, their manual pages (compressed, as Debian wants them), bash
# completion, and README, the example model and answers under share/doc/pathmend.
# In the ZIP: the programs, README.txt and the manuals as plain text with CR LF line ends, the
# example model and answers, and a .cmd example of a batch job.

set(PATHMEND_PROGRAMS pathmend)
if(TARGET pathmend-batch)
  list(APPEND PATHMEND_PROGRAMS pathmend-batch)
endif()
set(PATHMEND_MANUALS)
foreach(program IN LISTS PATHMEND_PROGRAMS)
  if(EXISTS ${CMAKE_SOURCE_DIR}/doc/${program}.1)
    list(APPEND PATHMEND_MANUALS ${program})
  endif()
endforeach()

set(PATHMEND_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)

if(WIN32)
  include(${CMAKE_SOURCE_DIR}/cmake/packaging_zip.cmake)
else()
  include(${CMAKE_SOURCE_DIR}/cmake/packaging_deb.cmake)
endif()

set(CPACK_PACKAGE_NAME pathmend)
set(CPACK_PACKAGE_VENDOR "PATHMEND")
set(CPACK_PACKAGE_CONTACT "PATHMEND developers <pathmend@users.noreply.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rewrite the skin names stored in MD2 model files")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build.*/;/\\\\.git/")
include(CPack)
