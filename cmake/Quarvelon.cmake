# The project's build helpers. docs/structure.md says how the libraries fit together.

# Warnings: once, for every target of the tree (libraries, programs, tests, test and bench support).
add_compile_options(-Wall -Wextra -Wno-unused-parameter)

# qv_add_subdirectories() : adds every direct subfolder that has a CMakeLists.txt, so a new
# library, test or bench folder needs no edit of its parent.
macro(qv_add_subdirectories)
  file(GLOB _qv_children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _qv_children)
  foreach(_qv_child IN LISTS _qv_children)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_qv_child}/CMakeLists.txt)
      add_subdirectory(${_qv_child})
    endif()
  endforeach()
endmacro()

# Stops the configure on a misspelt or misplaced argument of a helper.
function(_qv_check_arguments helper name)
  if(_A_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${helper}(${name}): unknown arguments: ${_A_UNPARSED_ARGUMENTS}")
  endif()
  if(_A_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "${helper}(${name}): no value after ${_A_KEYWORDS_MISSING_VALUES}")
  endif()
  if(NOT _A_SOURCES)
    message(FATAL_ERROR "${helper}(${name}): SOURCES is required")
  endif()
  # A misspelt keyword would otherwise pass as a source or a dependency of the one before it.
  foreach(_qv_value IN LISTS _A_SOURCES _A_DEPS _A_PRIVATE_DEPS)
    if(_qv_value MATCHES "^[A-Z][A-Z_]+$")
      message(FATAL_ERROR "${helper}(${name}): unknown argument ${_qv_value}")
    endif()
  endforeach()
endfunction()

# qv_library(name SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# One static library of a subsystem folder. DEPS are PUBLIC: the library's public headers use
# them, so its users get them too. PRIVATE_DEPS are used by its sources only. Users include the
# library's headers from the tree's root ("platform/ibx/IBSQL.h"); the library's own folder is a
# PRIVATE include, through which its sources reach their internal/ headers ("internal/X.h").
function(qv_library name)
  cmake_parse_arguments(PARSE_ARGV 1 _A "" "" "SOURCES;DEPS;PRIVATE_DEPS")
  _qv_check_arguments(qv_library ${name})
  add_library(${name} STATIC ${_A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${_A_DEPS} PRIVATE ${_A_PRIVATE_DEPS})
endfunction()

# qv_test(name SOURCES ... [DEPS ...] [PRIVATE_DEPS ...]) : one GoogleTest executable, run by ctest.
# An executable has no users: DEPS and PRIVATE_DEPS both link privately.
function(qv_test name)
  cmake_parse_arguments(PARSE_ARGV 1 _A "" "" "SOURCES;DEPS;PRIVATE_DEPS")
  _qv_check_arguments(qv_test ${name})
  add_executable(${name} ${_A_SOURCES})
  target_link_libraries(${name} PRIVATE qv_test_support ${_A_DEPS} ${_A_PRIVATE_DEPS} GTest::gtest GTest::gmock)
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QV_SOURCE_DIR=${CMAKE_SOURCE_DIR}" TIMEOUT 900)
endfunction()

# qv_bench(name SOURCES ... [DEPS ...] [PRIVATE_DEPS ...]) : one Google Benchmark executable
# (not run by ctest).
function(qv_bench name)
  cmake_parse_arguments(PARSE_ARGV 1 _A "" "" "SOURCES;DEPS;PRIVATE_DEPS")
  _qv_check_arguments(qv_bench ${name})
  add_executable(${name} ${_A_SOURCES})
  target_link_libraries(${name} PRIVATE ${_A_DEPS} ${_A_PRIVATE_DEPS} benchmark::benchmark)
endfunction()
