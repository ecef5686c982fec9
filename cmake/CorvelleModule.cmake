# When a glob finds other files, moc must scan again: autogen's own dependencies do not
# include the file list, so its timestamp is dropped to make it run.
function(corvelle_rescan_moc_on_new_files name)
  string(JOIN "\n" file_list ${ARGN})
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_files.txt")
  if(EXISTS "${list_file}")
    file(READ "${list_file}" previous_list)
    if(NOT previous_list STREQUAL file_list)
      file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp")
    endif()
  endif()
  file(WRITE "${list_file}" "${file_list}")
endfunction()

# One static library per module folder. Sources are found by glob so that a new
# type pair (Foo.h/Foo.cpp) joins its module without touching CMake.
# A module with no sources yet is an interface library carrying its dependencies.
function(corvelle_module name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(sources)
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    add_library(${name} STATIC ${sources} ${headers})
    corvelle_rescan_moc_on_new_files(${name} ${sources} ${headers})
    target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/Sources")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_SOURCE_DIR}/Sources")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# One GoogleTest executable per module: every .cpp under Tests/<Module>Tests/.
function(corvelle_test_suite name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  corvelle_rescan_moc_on_new_files(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} CorvelleTestSupport GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    # One variable per property: a list value would be split into separate properties.
    PROPERTIES ENVIRONMENT "CORVELLE_BUILD_DIR=${CMAKE_BINARY_DIR}"
               ENVIRONMENT_MODIFICATION "QT_QPA_PLATFORM=set:offscreen")
endfunction()
