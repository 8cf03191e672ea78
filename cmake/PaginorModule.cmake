# The pattern every subsystem folder follows: one static library
# paginor_<folder> and one GoogleTest executable <folder>_tests.

# paginor_library(<folder> SOURCES <files...> [LINKS <libraries...>])
# Adds the static library paginor_<folder> from the given sources, with the
# source root as its public include directory (headers are included as
# "<folder>/<name>.h") and the given libraries linked publicly.
function(paginor_library folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LINKS")
  add_library(paginor_${folder} STATIC ${arg_SOURCES})
  target_include_directories(paginor_${folder} PUBLIC ${CMAKE_SOURCE_DIR})
  if(arg_LINKS)
    target_link_libraries(paginor_${folder} PUBLIC ${arg_LINKS})
  endif()
endfunction()

# paginor_tests(<folder> [SOURCES <files...>] [DEFINITIONS <definitions...>]
#               [DEPENDS <targets...>])
# Adds <folder>_tests from the folder's tests/*_test.cpp plus the given
# helper sources, linked with paginor_<folder>, the shared test scaffolding
# (testing/) and GoogleTest (with its main), and registers its tests with ctest. DEFINITIONS are private compile
# definitions; DEPENDS are targets (helper programs) built before the tests.
# Does nothing while the folder has no tests/*_test.cpp.
function(paginor_tests folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;DEFINITIONS;DEPENDS")
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  if(NOT test_sources)
    return()
  endif()
  add_executable(${folder}_tests ${test_sources} ${arg_SOURCES})
  target_link_libraries(${folder}_tests PRIVATE paginor_${folder} $<TARGET_NAME_IF_EXISTS:paginor_testing>
                        GTest::gtest GTest::gtest_main)
  if(arg_DEFINITIONS)
    target_compile_definitions(${folder}_tests PRIVATE ${arg_DEFINITIONS})
  endif()
  if(arg_DEPENDS)
    add_dependencies(${folder}_tests ${arg_DEPENDS})
  endif()
  gtest_discover_tests(${folder}_tests DISCOVERY_TIMEOUT 60)
endfunction()
