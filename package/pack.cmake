# Makes the zip with CPack from the build folder BIN, as `cpack -G ZIP` does:
#   cmake -DCPACK=... -DBIN=... -P pack.cmake
# CPack finds the files to pack with a wildcard over its staging folder, which
# matches nothing in a path that holds brackets. There it stages in a
# temporary folder of its own, and the zip is copied back into BIN.
set(stage "${BIN}")
if(BIN MATCHES "[][]")
  set(base "$ENV{TMPDIR}")
  if(NOT base)
    set(base "/tmp")
  endif()
  string(RANDOM LENGTH 12 tag)
  set(stage "${base}/records-cpack-${tag}")
endif()
execute_process(COMMAND "${CPACK}" -G ZIP -B "${stage}" --config "${BIN}/CPackConfig.cmake"
                RESULT_VARIABLE failed)
if(NOT stage STREQUAL BIN)
  file(GLOB zips "${stage}/*.zip")
  if(zips AND NOT failed)
    file(COPY ${zips} DESTINATION "${BIN}")
  endif()
  file(REMOVE_RECURSE "${stage}")
endif()
if(failed)
  message(FATAL_ERROR "cpack failed in ${BIN}")
endif()
