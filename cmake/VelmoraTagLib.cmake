# TagLib, the tag reader behind platform/tag_reader.h, as the imported target TagLib::tag.
# On Linux Debian's libtag1-dev; for the Windows build (and the fuzz targets) the static
# library that scripts/build-taglib makes from Debian's source package, found under
# VELMORA_TAGLIB_ROOT (its install prefix).
set(VELMORA_TAGLIB_ROOT "" CACHE PATH "Install prefix of a TagLib built for this target")
if(VELMORA_TAGLIB_ROOT)
  set(taglib_hints PATHS "${VELMORA_TAGLIB_ROOT}" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
endif()
find_path(VELMORA_TAGLIB_INCLUDE_DIR taglib/fileref.h ${taglib_hints} PATH_SUFFIXES include)
find_library(VELMORA_TAGLIB_LIBRARY NAMES tag ${taglib_hints} PATH_SUFFIXES lib)
if(NOT VELMORA_TAGLIB_INCLUDE_DIR OR NOT VELMORA_TAGLIB_LIBRARY)
  if(WIN32)
    message(FATAL_ERROR "TagLib for Windows not found: run scripts/build-taglib windows DIR "
                        "and pass -DVELMORA_TAGLIB_ROOT=DIR/taglib")
  else()
    message(FATAL_ERROR "TagLib not found: apt-get install libtag1-dev")
  endif()
endif()
add_library(TagLib::tag UNKNOWN IMPORTED)
set_target_properties(TagLib::tag PROPERTIES
  IMPORTED_LOCATION "${VELMORA_TAGLIB_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${VELMORA_TAGLIB_INCLUDE_DIR}")
if(WIN32 OR VELMORA_TAGLIB_LIBRARY MATCHES "\\.a$")
  # The static library's headers would otherwise declare its functions as imported from a DLL.
  set_target_properties(TagLib::tag PROPERTIES INTERFACE_COMPILE_DEFINITIONS TAGLIB_STATIC)
endif()
