# The Windows downloads, both made by CPack in the Windows build (scripts/package-windows):
#
# - Velmora-<version>-win64-setup.exe, the installer (CPack's NSIS generator, makensis from
#   Debian's nsis, with the template cmake/NSIS.template.in): a 64-bit Unicode installer that
#   puts both programs, the README and the license into Program Files\Velmora, adds the
#   Start-menu shortcut "Velmora" and registers its uninstaller under Apps & features. The
#   installed programs keep their settings and logs in %APPDATA%\Velmora, which the uninstaller
#   never touches.
# - Velmora-<version>-win64.zip, the portable folder of the same files; its programs keep their
#   settings and logs beside themselves, in that folder.
# The license as Windows reads text (CR LF), for the installer's license page and LICENSE.txt.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE velmora_license)
string(REPLACE "\n" "\r\n" velmora_license "${velmora_license}")
file(WRITE ${CMAKE_BINARY_DIR}/LICENSE.txt "${velmora_license}")

install(TARGETS velmora velmora-cli RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${CMAKE_BINARY_DIR}/LICENSE.txt DESTINATION .)

set(CPACK_GENERATOR "NSIS;ZIP")
set(CPACK_PACKAGE_NAME Velmora)
set(CPACK_PACKAGE_VENDOR "${VELMORA_COMPANY}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME "Velmora-${VELMORA_VERSION_TEXT}-win64")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Velmora)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_BINARY_DIR}/LICENSE.txt)
# Read by cmake/NSIS.template.in.
set(CPACK_VELMORA_VERSION_TEXT "${VELMORA_VERSION_TEXT}")
set(CPACK_VELMORA_ICON "${VELMORA_ICON_FILE}")
# The installer's own name ends in -setup (cmake/VelmoraCPackOptions.cmake, read per generator).
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/VelmoraCPackOptions.cmake)
include(CPack)
