# Shared compile settings and the helpers that make one static library per layer.

add_library(lw_options INTERFACE)
target_compile_options(lw_options INTERFACE
  -Wall -Wextra
  # Source positions in traces are relative to src/ (e.g. "Lib/app/CRC.cpp").
  -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/src/=
  -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
target_include_directories(lw_options INTERFACE
  ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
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
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC lw_options ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE lw_options ${ARGN})
  endif()
endfunction()

# lw_add_test_suite(<target> <folder> <deps...>): one GoogleTest binary of every .cpp under <folder>.
function(lw_add_test_suite name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  # ctest starts a suite once per test case, well over a thousand starts a
  # run: a position-dependent executable has no load-time relocations of its
  # instrumented data, which were about a third of every start. (The thread
  # sanitizer wants its executables position-independent.)
  if(NOT LW_TSAN)
    target_link_options(${name} PRIVATE -no-pie)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    # Only one variable fits: this CMake splits a list given here into separate properties.
    PROPERTIES ENVIRONMENT "LANTERNWAKE_HEADLESS=1"
    DISCOVERY_TIMEOUT 60)
endfunction()
