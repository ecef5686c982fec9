# Each module's headers are reachable only through the module's own include folder: a folder in
# the build tree holding one link, named after the module, to the module's sources. A module
# therefore includes "CorvelleShared/..." only when it links CorvelleShared, and an include
# against the down-only order of the modules fails to build.
function(corvelle_module_includes name visibility)
  set(root "${CMAKE_BINARY_DIR}/include/${name}")
  file(MAKE_DIRECTORY "${root}")
  file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${root}/${name}" SYMBOLIC)
  target_include_directories(${name} ${visibility} "${root}")
endfunction()

# One static library per module, from the sources it lists. PUBLIC dependencies are those its
# headers include; PRIVATE ones only its sources use. A module with no sources yet is an
# interface library carrying its dependencies.
function(corvelle_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    corvelle_module_includes(${name} PUBLIC)
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  else()
    add_library(${name} INTERFACE)
    corvelle_module_includes(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC} ${ARG_PRIVATE})
  endif()
endfunction()

# One GoogleTest executable per module, from the sources it lists. Each test runs in a process of
# its own, unless ONE_PROCESS: then the whole suite is one test, whose tests share what it starts
# once (a browser). TIMEOUT gives each test of a suite whose tests do a whole run's work (every
# snapshot picture, twice) more than the preset's default on a loaded machine.
function(corvelle_test_suite name)
  cmake_parse_arguments(ARG "ONE_PROCESS" "TIMEOUT" "SOURCES;DEPS" ${ARGN})
  set(timeout)
  if(ARG_TIMEOUT)
    set(timeout TIMEOUT ${ARG_TIMEOUT})
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} CorvelleTestSupport CorvelleTestMain GTest::gmock)
  if(ARG_ONE_PROCESS)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "CORVELLE_BUILD_DIR=${CMAKE_BINARY_DIR}"
                         ENVIRONMENT_MODIFICATION "QT_QPA_PLATFORM=set:offscreen" ${timeout})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      # One variable per property: a list value would be split into separate properties.
      PROPERTIES ENVIRONMENT "CORVELLE_BUILD_DIR=${CMAKE_BINARY_DIR}"
                 ENVIRONMENT_MODIFICATION "QT_QPA_PLATFORM=set:offscreen" ${timeout})
  endif()
endfunction()
