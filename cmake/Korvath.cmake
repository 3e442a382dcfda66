# Shared settings for the project's own targets.
add_library(korvath_warnings INTERFACE)
target_compile_options(korvath_warnings INTERFACE -Wall -Wextra -Wpedantic -Werror)
# GCC 12 reports -Wrestrict inside libstdc++'s string code at -O3 (a known false positive).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(korvath_warnings INTERFACE -Wno-restrict)
endif()

if(KORVATH_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(KORVATH_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# korvath_library(NAME folder SOURCES ... DEPS ...): one library target per source folder.
function(korvath_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
  # The public headers are C++20: programs that link the libraries compile as C++20 too.
  target_compile_features(${name} PUBLIC cxx_std_20)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE korvath_warnings ${ARG_PRIVATE_DEPS})
endfunction()

if(KORVATH_BUILD_TESTS)
  add_custom_target(korvath_all_tests)
endif()

# korvath_test(NAME SOURCES ... DEPS ... LABELS ...): a GoogleTest program registered with CTest.
function(korvath_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} korvath_test_support GTest::gtest GTest::gtest_main korvath_warnings)
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  gtest_discover_tests(${name} PROPERTIES LABELS "${ARG_LABELS}" DISCOVERY_TIMEOUT 60)
  add_dependencies(korvath_all_tests ${name})
endfunction()

# korvath_bench(NAME SOURCES ... DEPS ...): the benchmark program bench_NAME, run by scripts/bench NAME.
function(korvath_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark korvath_warnings)
  target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  set_target_properties(bench_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
endfunction()
