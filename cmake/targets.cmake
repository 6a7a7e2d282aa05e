# Shared compile settings for every target of the project.
add_library(isle_options INTERFACE)
target_compile_options(isle_options INTERFACE -Wall -Wextra -Wpedantic -Wno-unused-parameter)
if(ISLE_WERROR)
  target_compile_options(isle_options INTERFACE -Werror)
endif()
if(ISLE_SANITIZE)
  target_compile_options(isle_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(isle_options INTERFACE -fsanitize=address,undefined)
endif()
# lld links the large programs (every test program holds every library)
# several times faster than the default linker; used when it is installed.
# (The check links like the programs do: with the sanitizer runtimes, which
# the fuzzing instrumentation of the sanitizer tree needs.)
include(CheckLinkerFlag)
if(ISLE_SANITIZE)
  set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=address,undefined)
endif()
check_linker_flag(CXX -fuse-ld=lld ISLE_HAS_LLD)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(ISLE_HAS_LLD)
  target_link_options(isle_options INTERFACE -fuse-ld=lld)
endif()

# One precompiled header for every library: compiling it costs about as much
# as a heavy source file, so each library reuses this one instead of making
# its own. The options (isle_options) are the ones every library has, which
# the compiler checks before it uses the header.
if(ISLE_PCH)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/isle_pch.cpp CONTENT "// The shared precompiled header's own unit.\n")
  add_library(isle_pch OBJECT ${CMAKE_BINARY_DIR}/isle_pch.cpp)
  target_link_libraries(isle_pch PUBLIC isle_options glm::glm nlohmann_json::nlohmann_json)
  target_precompile_headers(isle_pch PRIVATE <nlohmann/json.hpp> <glm/glm.hpp> <functional> <memory> <string> <vector>)
endif()

# With ISLE_FUZZ the libraries (and their precompiled header) carry the
# fuzzer's coverage instrumentation, so the fuzz programs linked from them
# are guided by it; the test programs of the same tree do not need it (clang
# 14 also fails on some of their units with it).
function(isle_fuzz_instrument target)
  if(ISLE_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()
if(TARGET isle_pch)
  isle_fuzz_instrument(isle_pch)
endif()

# Lets `target` compile with the shared precompiled header.
function(isle_use_pch target)
  if(ISLE_PCH)
    target_precompile_headers(${target} REUSE_FROM isle_pch)
  endif()
endfunction()

# isle_library(<target> DEPS <targets...>): one library per source folder.
# Public headers live in include/, sources in src/; both are globbed so a new
# component only needs its files.
#
# The libraries are object libraries: components register themselves from
# static initialisers in their source files, which a static archive would
# drop when nothing else references them. Programs link every library through
# isle_link_all().
#
# A game library (game_<folder>) lists in DEPS the game libraries whose
# headers it includes; each must be defined already, i.e. sit in a lower
# layer (the root CMakeLists.txt adds the game folders bottom layer first).
# A dependency on a library of the same or a higher layer stops the configure
# here instead of letting two folders grow into each other.
function(isle_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  foreach(dep IN LISTS ARG_DEPS)
    if(dep MATCHES "^game_" AND NOT TARGET ${dep})
      message(FATAL_ERROR "${name} depends on ${dep}, which is not in a layer below it: a game library may "
                          "depend only on game libraries that the root CMakeLists.txt adds before it "
                          "(ISLE_GAME_LAYERS)")
    endif()
  endforeach()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  if(NOT srcs)
    # A folder whose first source has not been written yet: headers only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} INTERFACE isle_options ${ARG_DEPS})
    return()
  endif()
  add_library(${name} OBJECT ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                     PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC isle_options ${ARG_DEPS})
  isle_use_pch(${name})
  isle_fuzz_instrument(${name})
  set_property(GLOBAL APPEND PROPERTY ISLE_LIBRARIES ${name})
endfunction()

# Links every project library (in definition order) into a program.
function(isle_link_all target)
  get_property(libs GLOBAL PROPERTY ISLE_LIBRARIES)
  target_link_libraries(${target} PRIVATE ${libs})
endfunction()

# Test programs and benchmarks compile as unity builds: ISLE_UNITY_BATCH of
# their sources at a time as one unit, so the headers of the engine, the game
# and GoogleTest are read and their inline code compiled once per batch, not
# once per file. Names at file scope (an anonymous namespace's kScene, a
# helper function) must therefore be unique among the sources of a program:
# name them after what the file tests.
# (g++ takes the sources of a unit for headers and warns when a test's class
# derives from a fixture in the file's anonymous namespace: not a fault here.)
function(isle_use_unity target)
  if(ISLE_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ISLE_UNITY_BATCH})
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# isle_test(<target> DEPS <targets...>): one GoogleTest program per test folder.
function(isle_test name dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE isle_options isle_test_support ${ARG_DEPS} GTest::gtest GTest::gmock)
  isle_link_all(${name})
  if(ISLE_PCH)
    target_precompile_headers(${name} REUSE_FROM isle_test_support)
  endif()
  isle_use_unity(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "ISLE_CONTENT_DIR=${PROJECT_SOURCE_DIR}/content")
endfunction()
