# The Windows-host presets' own values, which no configure here reads: the
# Visual Studio preset builds 32-bit programs (x86 tools, CMake told not to
# set the architecture itself, as Ninja takes none), and MinGW's uses its own
# make. Usage: cmake -DPRESETS=CMakePresets.json -P windows_presets.cmake
file(READ "${PRESETS}" presets)
string(JSON count LENGTH "${presets}" configurePresets)
math(EXPR last "${count} - 1")
set(expected
  "windows-host generator Ninja"
  "windows-host architecture.value x86"
  "windows-host architecture.strategy external"
  "windows-host cacheVariables.CMAKE_CXX_COMPILER cl"
  "windows-mingw generator MinGW Makefiles"
  "windows-mingw cacheVariables.CMAKE_CXX_COMPILER g++")
foreach(check IN LISTS expected)
  string(REGEX MATCH "^([^ ]+) ([^ ]+) (.*)$" _ "${check}")
  set(name "${CMAKE_MATCH_1}")
  set(path "${CMAKE_MATCH_2}")
  set(want "${CMAKE_MATCH_3}")
  string(REPLACE "." ";" keys "${path}")
  set(found "")
  foreach(i RANGE ${last})
    string(JSON preset_name GET "${presets}" configurePresets ${i} name)
    if(preset_name STREQUAL name)
      string(JSON found ERROR_VARIABLE missing GET "${presets}" configurePresets ${i} ${keys})
    endif()
  endforeach()
  if(NOT found STREQUAL want)
    message(SEND_ERROR "${name}: ${path} is \"${found}\", not \"${want}\"")
  endif()
endforeach()
