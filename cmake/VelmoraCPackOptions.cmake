# Read by cpack once per generator: the installer is Velmora-<version>-win64-setup.exe beside
# the zip Velmora-<version>-win64.zip.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}-setup")
endif()
