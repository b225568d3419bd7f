# Shared settings and helpers for the project's modules, tests, benchmarks and fuzz targets.

include(GNUInstallDirs)

add_compile_options(-Wall -Wextra)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # The engine's object memory uses sized deallocation, which clang leaves off by default.
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fsized-deallocation>)
endif()
if(TARVEX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TARVEX_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++)")
  endif()
  # The fuzz build: every library is built with the fuzzer's coverage and the sanitizers, and the
  # fuzz targets (fuzz/CMakeLists.txt) link libFuzzer's driver on top of the libraries as built.
  # (clang 14 cannot emit the function-type check together with the coverage tables for some
  # coroutine code: "Cannot represent a difference across sections"; that one check is left out.)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(TARVEX_SANITIZE)
  add_compile_options(-fsanitize=${TARVEX_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${TARVEX_SANITIZE})
endif()

# tarvex_module(NAME DEPS dep...): a library from NAME/src/*.cpp with public headers in NAME/include.
# The target is tarvex_NAME, named tarvex::NAME by game code (an alias here, the exported name in
# an installed copy), so that the project can sit under a game's add_subdirectory beside targets
# of its own; it installs as libtarvex_NAME.a with its headers under include/NAME/.
function(tarvex_module name)
  cmake_parse_arguments(M "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  set(target tarvex_${name})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  add_library(${target} STATIC ${sources})
  add_library(tarvex::${name} ALIAS ${target})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
                                              $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
                                       PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
  install(TARGETS ${target} EXPORT tarvexTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endfunction()

# tarvex_test(NAME SOURCES src... LIBS lib... [LABELS label...]): a GoogleTest program whose
# tests are registered one by one with ctest. The labels join into one ("unit" unless LABELS
# says otherwise; "unit threaded" gives "unit-threaded"), because the test discovery carries a
# single property value; ctest -L takes a regular expression, so -L threaded selects every
# program that also runs under ThreadSanitizer and -L unit every unit-test program.
function(tarvex_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  list(JOIN T_LABELS "-" label)
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tarvex_test_support GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} PROPERTIES LABELS "${label}" DISCOVERY_TIMEOUT 60)
endfunction()
