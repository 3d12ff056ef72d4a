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

# With QV_OWN_HEADERS_ONLY each library gives its users only its own headers and those of the
# libraries it links publicly, so a header of a library a target does not link is not found:
# the compiler enforces what scripts/check-structure checks ("includes ... it does not link").
option(QV_OWN_HEADERS_ONLY "Libraries export only their own headers" ON)

# _qv_export_headers(name) : the include folder a library gives its users. It holds links to
# the library's own public headers only (its folder's *.h, not its subfolders', not internal/),
# under their path from the tree's root, so "platform/ibx/IBSQL.h" is found, and a header of a
# library that a target does not link is not. The library itself also sees its internal/ headers.
function(_qv_export_headers name)
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${CMAKE_BINARY_DIR}/qv_include/${name})
  file(REMOVE_RECURSE ${root})
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(MAKE_DIRECTORY ${root}/public/${folder})
  foreach(header IN LISTS headers)
    get_filename_component(header_name ${header} NAME)
    file(CREATE_LINK ${header} ${root}/public/${folder}/${header_name} SYMBOLIC)
  endforeach()
  target_include_directories(${name} PUBLIC ${root}/public PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/internal)
    file(MAKE_DIRECTORY ${root}/private/${folder})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/internal ${root}/private/${folder}/internal SYMBOLIC)
    target_include_directories(${name} PRIVATE ${root}/private)
  endif()
endfunction()

# qv_library(name SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# One static library of a subsystem folder. DEPS are PUBLIC: the library's public headers use
# them, so its users get them too. PRIVATE_DEPS are used by its sources only. Users include the
# library's headers from the tree's root ("platform/ibx/IBSQL.h") and see only the headers of
# the libraries they link (_qv_export_headers, with QV_OWN_HEADERS_ONLY). The support libraries of tests/ and bench/ see
# the whole tree, as the tests do.
function(qv_library name)
  cmake_parse_arguments(PARSE_ARGV 1 _A "" "" "SOURCES;DEPS;PRIVATE_DEPS")
  _qv_check_arguments(qv_library ${name})
  add_library(${name} STATIC ${_A_SOURCES})
  file(RELATIVE_PATH _qv_folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(QV_OWN_HEADERS_ONLY AND NOT _qv_folder MATCHES "^(tests|bench)(/|$)")
    _qv_export_headers(${name})
  else()
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  target_link_libraries(${name} PUBLIC ${_A_DEPS} PRIVATE ${_A_PRIVATE_DEPS})
endfunction()

# qv_test(name SOURCES ... [DEPS ...] [PRIVATE_DEPS ...]) : one GoogleTest executable, run by ctest.
# An executable has no users: DEPS and PRIVATE_DEPS both link privately.
function(qv_test name)
  cmake_parse_arguments(PARSE_ARGV 1 _A "" "" "SOURCES;DEPS;PRIVATE_DEPS")
  _qv_check_arguments(qv_test ${name})
  add_executable(${name} ${_A_SOURCES})
  # A test may use any header, and the internal/ headers of what it tests.
  if(QV_OWN_HEADERS_ONLY)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  endif()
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
  if(QV_OWN_HEADERS_ONLY)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  endif()
  target_link_libraries(${name} PRIVATE ${_A_DEPS} ${_A_PRIVATE_DEPS} benchmark::benchmark)
endfunction()
