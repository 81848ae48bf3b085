# Finds jxrlib, the JPEG XR reference codec, which ships only a pkg-config file.
#
# Defines JXR_FOUND, JXR_INCLUDE_DIR, JXR_GLUE_LIBRARY, JXR_CODEC_LIBRARY and the imported
# target JXR::JXR, which carries the definitions its headers need (those of its pkg-config
# file).

find_path(JXR_INCLUDE_DIR NAMES JXRGlue.h PATH_SUFFIXES jxrlib)
find_library(JXR_GLUE_LIBRARY NAMES jxrglue)
find_library(JXR_CODEC_LIBRARY NAMES jpegxr)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(JXR
  REQUIRED_VARS JXR_GLUE_LIBRARY JXR_CODEC_LIBRARY JXR_INCLUDE_DIR)

if(JXR_FOUND AND NOT TARGET JXR::JXR)
  add_library(JXR::JXR INTERFACE IMPORTED)
  set_target_properties(JXR::JXR PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${JXR_INCLUDE_DIR}"
    INTERFACE_COMPILE_DEFINITIONS "__ANSI__;DISABLE_PERF_MEASUREMENT"
    INTERFACE_LINK_LIBRARIES "${JXR_GLUE_LIBRARY};${JXR_CODEC_LIBRARY}")
endif()

mark_as_advanced(JXR_INCLUDE_DIR JXR_GLUE_LIBRARY JXR_CODEC_LIBRARY)
