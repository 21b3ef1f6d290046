# Run by CPack once a package is made: one that lacks a file it should hold
# fails, instead of handing out an empty zip. (CPack finds the files to pack by
# a wildcard over its staging folder, which matches nothing in a path that
# holds brackets.)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  set(check_dir ${CPACK_TOPLEVEL_DIRECTORY}/package-check)
  file(REMOVE_RECURSE ${check_dir})
  file(ARCHIVE_EXTRACT INPUT ${package} DESTINATION ${check_dir})
  foreach(file IN LISTS CPACK_RECORDS_PACKAGE_CONTENTS)
    if(NOT EXISTS "${check_dir}/${CPACK_PACKAGE_FILE_NAME}/${file}")
      message(FATAL_ERROR "${package} lacks ${file}")
    endif()
  endforeach()
  file(REMOVE_RECURSE ${check_dir})
endforeach()
