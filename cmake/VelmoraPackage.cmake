# The Debian package of the Linux programs, made by `cpack -G DEB` in a build folder
# (scripts/package): velmora_<version>_<arch>.deb, installable on Debian 12 with
# `apt-get install ./velmora_*.deb`. The libraries it needs are read from the programs
# (dpkg-shlibdeps gives Debian's package names: libqt6widgets6, libicu72, ...); the fonts that
# the window is laid out for are named here. `lintian` on the package reports no error.

# /usr/share/doc/velmora: the copyright file in Debian's machine-readable format, its license
# text the repository's LICENSE; the changelog that a native package carries, compressed as
# Debian wants it (gzip -9n: no name, no time stamp, so the package is reproducible); the README.
include(GNUInstallDirs)
set(velmora_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/velmora)
set(velmora_doc_build ${CMAKE_BINARY_DIR}/doc)

file(READ ${PROJECT_SOURCE_DIR}/LICENSE velmora_license)
string(STRIP "${velmora_license}" velmora_license)
string(REPLACE "\n" "\n " velmora_license " ${velmora_license}")
string(REPLACE "\n \n" "\n .\n" velmora_license "${velmora_license}")
file(WRITE ${velmora_doc_build}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: Velmora\n"
  "\n"
  "Files: *\n"
  "Copyright: 2026 the Velmora project contributors\n"
  "License: Expat\n"
  "${velmora_license}\n")

configure_file(${PROJECT_SOURCE_DIR}/cmake/changelog.in ${velmora_doc_build}/changelog @ONLY)
add_custom_command(
  OUTPUT ${velmora_doc_build}/changelog.gz
  COMMAND gzip -9nkf ${velmora_doc_build}/changelog
  DEPENDS ${velmora_doc_build}/changelog
  VERBATIM)
add_custom_target(velmora_changelog ALL DEPENDS ${velmora_doc_build}/changelog.gz)
install(FILES ${velmora_doc_build}/copyright ${velmora_doc_build}/changelog.gz
              ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${velmora_doc_dir})

set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR "${VELMORA_COMPANY}")
set(CPACK_PACKAGE_CONTACT "${VELMORA_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${VELMORA_COMMENTS}")
set(CPACK_PACKAGE_DESCRIPTION
    "Mirrors a folder tree of music files as a tree of M3U playlists: the window\n(velmora) and the command line (velmora-cli).")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-extra, qt6-wayland")
include(CPack)
