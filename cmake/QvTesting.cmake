# GoogleTest: the Debian package on Linux, built from /usr/src/googletest for the cross build.
if(CMAKE_CROSSCOMPILING)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL)
  set(QV_GTEST_MAIN gtest_main)
else()
  find_package(GTest REQUIRED)
  set(QV_GTEST_MAIN GTest::gtest_main)
endif()
include(GoogleTest)

# qv_add_test(NAME src... LIBS lib...): one test executable, registered with CTest.
# Each test case is one CTest test, so a failure names its case.
function(qv_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  qv_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${QV_GTEST_MAIN})
  if(CMAKE_CROSSCOMPILING)
    target_link_options(${name} PRIVATE -static)
    # Whole executable as one CTest test: test discovery would run Wine once per case.
    add_test(NAME ${name} COMMAND ${name})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30)
  endif()
endfunction()
