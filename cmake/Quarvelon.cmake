# No precompiled headers: a Qt + GoogleTest header image is 120-150 MB per target, and loading it
# into every unit cost more (about 1,650 s of compiler time for the tree) than parsing the headers
# (about 900 s).

# qv_library(name SOURCES ... [DEPS ...]) : one static library of a subsystem folder.
function(qv_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# qv_test(name SOURCES ... [DEPS ...]) : one GoogleTest executable, run by ctest.
function(qv_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE qv_test_support ${A_DEPS} GTest::gtest GTest::gmock)
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QV_SOURCE_DIR=${CMAKE_SOURCE_DIR}" TIMEOUT 900)
endfunction()

# qv_bench(name SOURCES ... [DEPS ...]) : one Google Benchmark executable (not run by ctest).
function(qv_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark)
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/Subdirs.cmake)
