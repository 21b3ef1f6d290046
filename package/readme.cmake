# Writes the zip's README.txt and README.zh-TW.txt as the programs are installed for packing: what
# they load is read from the programs themselves (objdump -p, or Visual
# Studio's dumpbin /dependents), so that the text says which C runtime a
# given MinGW or Visual Studio build uses. Set by the install code:
# RECORDS_README_IN and RECORDS_README_ZH_IN (the two with all else filled in), RECORDS_PROGRAMS,
# RECORDS_OBJDUMP, RECORDS_DUMPBIN, and RECORDS_FALLBACK_DLLS for a Visual
# Studio without dumpbin on PATH.
set(dir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(dlls "")
foreach(program IN LISTS RECORDS_PROGRAMS)
  set(exe "${dir}/${program}.exe")
  if(RECORDS_OBJDUMP)
    execute_process(COMMAND "${RECORDS_OBJDUMP}" -p "${exe}" OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
    string(REGEX MATCHALL "DLL Name: [^\r\n]+" names "${dump}")
    list(TRANSFORM names REPLACE "^DLL Name: " "")
  elseif(RECORDS_DUMPBIN)
    execute_process(COMMAND "${RECORDS_DUMPBIN}" /nologo /dependents "${exe}" OUTPUT_VARIABLE dump
                    RESULT_VARIABLE failed)
    string(REGEX MATCHALL "\n +[^ \r\n]+\\.[dD][lL][lL]" names "${dump}")
    list(TRANSFORM names STRIP)
  elseif(RECORDS_FALLBACK_DLLS)
    set(names ${RECORDS_FALLBACK_DLLS})
    set(failed 0)
  else()
    message(FATAL_ERROR "README.txt needs objdump or dumpbin to read what ${program}.exe loads")
  endif()
  if(failed OR NOT names)
    message(FATAL_ERROR "could not read what ${exe} loads: ${failed}")
  endif()
  # A DLL that Windows lacks (MinGW's libstdc++-6.dll, Visual Studio's
  # vcruntime140.dll) would have to travel beside the program, which the zip
  # does not do: the build linked a runtime it should have built in.
  foreach(name IN LISTS names)
    string(TOLOWER "${name}" lower)
    if(NOT lower MATCHES "^(kernel32|msvcrt|ucrtbase|user32|advapi32|ntdll)\\.dll$|^api-ms-win-")
      message(FATAL_ERROR "${program}.exe loads ${name}, which does not come with Windows: "
                          "link its runtime in (-static for MinGW's g++, /MT for cl)")
    endif()
  endforeach()
  list(APPEND dlls ${names})
endforeach()
list(REMOVE_DUPLICATES dlls)
list(SORT dlls CASE INSENSITIVE)

# "A, B and C" (no semicolon anywhere: it would split a CMake list)
list(POP_BACK dlls last)
list(JOIN dlls ", " dll_text)
if(dll_text)
  string(APPEND dll_text " and ${last}")
else()
  set(dll_text "${last}")
endif()

string(TOLOWER "${dll_text}" lower)
if(lower MATCHES "msvcrt\\.dll")
  set(runtime "Their C runtime is Windows' own msvcrt.dll, and the C++ library and GCC's "
              "support library are built into them.")
elseif(lower MATCHES "api-ms-win-crt-")
  set(runtime "Their C runtime is Windows' Universal C Runtime (the api-ms-win-crt DLLs, part "
              "of Windows 10 and later), and the C++ library and GCC's support library are "
              "built into them.")
else()
  set(runtime "Their C and C++ runtimes are built into them.")
endif()
# The same in Chinese, in lines of its own: a wrap at spaces does not fit
# Chinese, which has none, and each DLL on a line of its own needs no wrap.
if(lower MATCHES "msvcrt\\.dll")
  set(runtime_zh "它們的 C 執行階段是 Windows 自己的 msvcrt.dll，\nC++ 程式庫和 GCC 的支援程式庫都已經編進程式裡。")
elseif(lower MATCHES "api-ms-win-crt-")
  set(runtime_zh "它們的 C 執行階段是 Windows 的通用 C 執行階段（api-ms-win-crt 這些\nDLL，Windows 10 以後都有），C++ 程式庫和 GCC 的支援程式庫都已經編進程式裡。")
else()
  set(runtime_zh "它們的 C 和 C++ 執行階段都已經編進程式裡。")
endif()
list(APPEND dlls "${last}")
list(JOIN dlls "\n  " dll_lines_zh)
set(RECORDS_RUNTIME_TEXT_ZH "它們不需要安裝任何東西。\n${runtime_zh}\n它們載入的 DLL 都是 Windows 內建的：\n  ${dll_lines_zh}")

string(CONCAT text "They need nothing installed. " ${runtime}
       " The DLLs they load all come with Windows: ${dll_text}.")

# Wrapped at 78 columns, as the rest of README.txt.
string(REGEX REPLACE " +" ";" words "${text}")
set(RECORDS_RUNTIME_TEXT "")
set(line "")
foreach(word IN LISTS words)
  string(LENGTH "${line} ${word}" length)
  if(line STREQUAL "")
    set(line "${word}")
  elseif(length GREATER 78)
    string(APPEND RECORDS_RUNTIME_TEXT "${line}\n")
    set(line "${word}")
  else()
    string(APPEND line " ${word}")
  endif()
endforeach()
string(APPEND RECORDS_RUNTIME_TEXT "${line}")

# Every line ended with CR LF, the wrapped text's too.
file(READ "${RECORDS_README_IN}" readme)
string(CONFIGURE "${readme}" readme @ONLY)
string(REPLACE "\r\n" "\n" readme "${readme}")
string(REPLACE "\n" "\r\n" readme "${readme}")
file(WRITE "${dir}/README.txt" "${readme}")

# The Chinese one in UTF-8 with a byte order mark: Notepad reads such a file as
# UTF-8 on every Windows, whatever its code page for programs without Unicode;
# Big5 would show as Big5 only where that code page is 950.
file(READ "${RECORDS_README_ZH_IN}" readme)
string(CONFIGURE "${readme}" readme @ONLY)
string(REPLACE "\r\n" "\n" readme "${readme}")
string(REPLACE "\n" "\r\n" readme "${readme}")
string(ASCII 239 187 191 bom)
file(WRITE "${dir}/README.zh-TW.txt" "${bom}${readme}")
