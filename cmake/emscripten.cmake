# WebAssembly build with Emscripten: the one on PATH, through its own CMake
# platform file (Debian's emscripten package, or an emsdk).
find_program(RECORDS_EMCC emcc REQUIRED)
get_filename_component(emscripten_root "${RECORDS_EMCC}" REALPATH)
get_filename_component(emscripten_root "${emscripten_root}" DIRECTORY)
include("${emscripten_root}/cmake/Modules/Platform/Emscripten.cmake")

# Debian's Emscripten runs node-acorn for its optimised builds, which a Node.js
# that is not Debian's own finds only through NODE_PATH.
set(node_path "/usr/share/nodejs")
if(DEFINED ENV{NODE_PATH})
  set(node_path "$ENV{NODE_PATH}:${node_path}")
endif()
set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${node_path})
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${node_path})
