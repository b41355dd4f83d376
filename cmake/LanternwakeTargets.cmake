# Shared compile settings and the helpers that make one static library per layer.

add_library(lw_options INTERFACE)
target_compile_options(lw_options INTERFACE
  -Wall -Wextra
  # Source positions in traces are relative to src/ (e.g. "Lib/app/CRC.cpp").
  -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/src/=
  -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
target_include_directories(lw_options INTERFACE
  ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
# The test build carries line tables and function names only (-g1): the
# sanitizers' reports and backtraces, inlined frames included, read nothing
# more, and describing every variable of every instantiated template took
# a quarter to a third of a test file's compile time. A debugger wants the
# rest: LW_FULL_DEBUG_INFO.
if(LW_FULL_DEBUG_INFO)
  target_compile_options(lw_options INTERFACE -g)
endif()
if(LW_SANITIZE)
  target_compile_options(lw_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(lw_options INTERFACE -fsanitize=address,undefined)
endif()
if(LW_TSAN)
  if(LW_SANITIZE)
    message(FATAL_ERROR "LW_TSAN and LW_SANITIZE cannot be combined")
  endif()
  target_compile_options(lw_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer -O1)
  target_link_options(lw_options INTERFACE -fsanitize=thread)
endif()
if(LW_FUZZ)
  target_compile_definitions(lw_options INTERFACE LW_FUZZING_NO_CHECKSUMS=1)
  # Undefined behaviour stops the run, as in the test build: a fuzzer that
  # only prints it would go on and report nothing.
  target_compile_options(lw_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                                              -fno-sanitize-recover=undefined)
  target_link_options(lw_options INTERFACE -fsanitize=address,undefined)
endif()

# lw_sanitizer_defaults(<target> [LEAK_SUPPRESSIONS]): in the sanitizer
# build, the options the sanitizer runtimes read from the program itself at
# its start (src/platform/sanitizer) and, with LEAK_SUPPRESSIONS, the leaks of
# the system libraries under SDL and fontconfig, which are not ours. Linked
# as objects into the program: the runtime looks them up by name, and a
# static library's member that nothing calls would never be linked.
if(LW_SANITIZE)
  add_library(lw_sanitizer_options OBJECT ${PROJECT_SOURCE_DIR}/src/platform/sanitizer/SanitizerOptions.cpp)
  add_library(lw_leak_suppressions OBJECT ${PROJECT_SOURCE_DIR}/src/platform/sanitizer/LeakSuppressions.cpp)
  target_link_libraries(lw_sanitizer_options PRIVATE lw_options)
  target_link_libraries(lw_leak_suppressions PRIVATE lw_options)
endif()
function(lw_sanitizer_defaults target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "LEAK_SUPPRESSIONS" "" "")
  if(NOT LW_SANITIZE)
    return()
  endif()
  target_link_libraries(${target} PRIVATE lw_sanitizer_options)
  if(arg_LEAK_SUPPRESSIONS)
    target_link_libraries(${target} PRIVATE lw_leak_suppressions)
  endif()
endfunction()

# The batches are made at the end of the folder's CMakeLists.txt, once the
# sources added later and the files' own flags are known.
macro(lw_defer_unity_batches target root)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL lw_unity_batches [[${target}]] [[${root}]])")
endmacro()

# lw_add_layer(<target> <folder> <deps...>): a static library of every .cpp under <folder>.
# Folders grow by adding files; nobody needs to edit a list.
function(lw_add_layer name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.c)
  # The SDL backend is compiled only where SDL2 is available.
  if(NOT SDL2_FOUND)
    list(FILTER srcs EXCLUDE REGEX "/platform/sdl/")
  endif()
  # The movie decoder over FFmpeg, or the one that opens nothing.
  if(LW_MOVIE_FFMPEG)
    list(FILTER srcs EXCLUDE REGEX "/platform/movie/NoMovieDecoder\\.cpp$")
  else()
    list(FILTER srcs EXCLUDE REGEX "/platform/movie/av/")
  endif()
  # The program's entry point is the executable's own, not the library's.
  list(FILTER srcs EXCLUDE REGEX "/src/Game/main\\.cpp$")
  # The sanitizers' defaults are each program's own (lw_sanitizer_defaults).
  list(FILTER srcs EXCLUDE REGEX "/src/platform/sanitizer/")
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC lw_options ${ARGN})
    lw_defer_unity_batches(${name} ${PROJECT_SOURCE_DIR}/src)
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE lw_options ${ARGN})
  endif()
endfunction()

# lw_add_test_suite(<target> <folder> <deps...> [EACH_CASE] [NO_SKIPS] [PACK <n>] [WEIGHT <s>]
#                   [COSTS <Suite=s>...] [SOURCES <files...>]):
# one GoogleTest binary of every .cpp under <folder> (or of the SOURCES,
# relative to this folder). ctest runs it once per suite, up to PACK
# neighbouring small suites together, or once per case with EACH_CASE (for
# binaries of long cases, which then run side by side); WEIGHT and COSTS say
# how long a case is taken to run, so that a test stays within about 40 s and
# ctest starts the longest tests first (cmake/AddSuiteTests.cmake). With
# NO_SKIPS a case that skips fails its test: for a binary made to run what
# another build must skip.
function(lw_add_test_suite name dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "EACH_CASE;NO_SKIPS" "WEIGHT;PACK" "COSTS;SOURCES")
  if(arg_SOURCES)
    list(TRANSFORM arg_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE srcs)
  else()
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  endif()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${arg_UNPARSED_ARGUMENTS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  lw_defer_unity_batches(${name} ${CMAKE_CURRENT_SOURCE_DIR})
  # Every test binary takes the leak suppressions: the platform's tests, like
  # the others, draw dialogs and text through fontconfig.
  lw_sanitizer_defaults(${name} LEAK_SUPPRESSIONS)
  # Every start of a test process loads this executable: a position-dependent
  # one has no load-time relocations of its instrumented data, which were
  # about a third of a start. (The thread sanitizer wants its executables
  # position-independent.)
  if(NOT LW_TSAN)
    target_link_options(${name} PRIVATE -no-pie)
  endif()
  if(NOT arg_WEIGHT)
    set(arg_WEIGHT 1)
  endif()
  if(NOT arg_PACK)
    set(arg_PACK 1)
  endif()
  if(arg_EACH_CASE)
    set(each ON)
  else()
    set(each OFF)
  endif()
  if(arg_NO_SKIPS)
    set(no_skips ON)
  else()
    set(no_skips OFF)
  endif()
  string(REPLACE ";" "," costs "${arg_COSTS}")
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_tests.cmake)
  add_custom_command(TARGET ${name} POST_BUILD
    BYPRODUCTS ${list_file}
    COMMAND ${CMAKE_COMMAND} -D EXE=$<TARGET_FILE:${name}> -D OUT=${list_file}
            -D WORKDIR=${CMAKE_CURRENT_BINARY_DIR} -D ENV=LANTERNWAKE_HEADLESS=1
            -D EACH_CASE=${each} -D NO_SKIPS=${no_skips} -D BUDGET=40 -D SUITES=${arg_PACK}
            -D WEIGHT=${arg_WEIGHT} -D COSTS=${costs}
            -P ${PROJECT_SOURCE_DIR}/cmake/AddSuiteTests.cmake
    VERBATIM)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(WRITE ${include_file}
    "if(EXISTS \"${list_file}\")\n  include(\"${list_file}\")\n"
    "else()\n  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# lw_unity_batches(<target> <root>): compiles a target's neighbouring source
# files (same folder, in the target's order) as batches of up to
# LW_UNITY_BATCH_SIZE, each a generated file that includes its members by
# their path below <root>, an include folder of the target. A compiler
# started once per batch reads the shared headers (the engine's, the
# standard library's, GoogleTest's) once instead of once per file: on a
# fresh machine with an empty compiler cache most of the test build's time
# went to those headers. Our own instead of CMake's UNITY_BUILD, whose
# files name their members by absolute paths: the compiler cache would then
# miss in every other clone. The members keep their order, so GoogleTest
# registers the cases in the same order. A file with flags of its own, or
# marked LW_UNITY_ALONE (a source property), is compiled alone.
function(lw_unity_batches target root)
  if(NOT LW_UNITY_BATCHES)
    return()
  endif()
  get_target_property(srcs ${target} SOURCES)
  get_target_property(target_dir ${target} SOURCE_DIR)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/unity/${target})
  set(kept "")
  set(batch "")
  set(batch_dir "")
  macro(lw_flush_batch)
    list(LENGTH batch n)
    if(n EQUAL 1)
      list(APPEND kept ${batch})
    elseif(n GREATER 1)
      # Named by folder and place within it, so that a file added in one
      # folder renames no batch of another.
      string(REGEX REPLACE "[^A-Za-z0-9]" "_" stem "${batch_dir}")
      if(NOT DEFINED "lw_batches_${stem}")
        set("lw_batches_${stem}" 0)
      endif()
      math(EXPR "lw_batches_${stem}" "${lw_batches_${stem}} + 1")
      set(count "${lw_batches_${stem}}")
      set(content "// Generated by lw_unity_batches: ${n} files of ${batch_dir}/ compiled together.\n")
      foreach(member IN LISTS batch)
        file(RELATIVE_PATH rel ${root} ${member})
        string(APPEND content "#include \"${rel}\"\n")
      endforeach()
      set(file ${out_dir}/${stem}_${count}.cpp)
      # Written only when it changes, so a new configure rebuilds nothing.
      file(CONFIGURE OUTPUT ${file} CONTENT "${content}" @ONLY)
      # The members leave the target's sources (a source property such as
      # HEADER_FILE_ONLY would reach the other targets of the folder that
      # compile the same file, e.g. the leak suppressions); the compiler's
      # dependency list rebuilds the batch when one of them changes.
      list(APPEND kept ${file})
    endif()
    set(batch "")
  endmacro()
  foreach(src IN LISTS srcs)
    if(IS_ABSOLUTE "${src}")
      set(path "${src}")
    else()
      set(path "${target_dir}/${src}")
    endif()
    file(RELATIVE_PATH rel ${root} ${path})
    get_filename_component(dir "${rel}" DIRECTORY)
    set(alone OFF)
    if(NOT path MATCHES "\\.cpp$" OR rel MATCHES "^\\.\\./")
      set(alone ON)
    else()
      foreach(prop COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES LW_UNITY_ALONE)
        get_source_file_property(value ${path} ${prop})
        if(value)
          set(alone ON)
        endif()
      endforeach()
    endif()
    list(LENGTH batch n)
    if(alone OR NOT dir STREQUAL batch_dir OR n GREATER_EQUAL LW_UNITY_BATCH_SIZE)
      lw_flush_batch()
    endif()
    if(alone)
      list(APPEND kept ${path})
      set(batch_dir "")
    else()
      list(APPEND batch ${path})
      set(batch_dir "${dir}")
    endif()
  endforeach()
  lw_flush_batch()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept})
endfunction()
