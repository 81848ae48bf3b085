# Zips the default theme pack: theme.cfg and the rendered pictures at the archive's root.
#   cmake -DSTAGING=<folder of pictures> -DCONFIG=<theme.cfg> -DOUTPUT=<zip> -P pack.cmake
file(COPY "${CONFIG}" DESTINATION "${STAGING}")
file(GLOB names RELATIVE "${STAGING}" "${STAGING}/*.png" "${STAGING}/theme.cfg")
list(SORT names)
get_filename_component(out_dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${out_dir}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E tar cf "${OUTPUT}" --format=zip --mtime=2026-01-01 -- ${names}
  WORKING_DIRECTORY "${STAGING}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "could not write ${OUTPUT}")
endif()
