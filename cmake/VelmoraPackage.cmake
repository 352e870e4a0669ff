# The Debian package of the Linux programs, made by `cpack -G DEB` in a build folder
# (scripts/package): velmora_<version>_<arch>.deb, installable on Debian 12 with
# `apt-get install ./velmora_*.deb`. The libraries it needs are read from the programs
# (dpkg-shlibdeps gives Debian's package names: libqt6widgets6, libicu72, ...); the fonts that
# the window is laid out for are named here.
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR "${VELMORA_COMPANY}")
set(CPACK_PACKAGE_CONTACT "${VELMORA_COMPANY}")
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
