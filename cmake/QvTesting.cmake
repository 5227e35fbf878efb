# GoogleTest: the Debian package on Linux, built from /usr/src/googletest for the cross build.
if(CMAKE_CROSSCOMPILING)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    # The 32-bit build: GoogleTest without threads, so that its tests also run under the 32-bit
    # Wine through a user-mode emulator (see gtest-one-thread/gtest/internal/custom/gtest-port.h).
    target_include_directories(gtest BEFORE PUBLIC ${CMAKE_CURRENT_LIST_DIR}/gtest-one-thread)
    target_sources(gtest PRIVATE ${CMAKE_CURRENT_LIST_DIR}/gtest-one-thread/AutoHandle.cpp)
  endif()
  set(QV_GTEST gtest)
  set(QV_GTEST_MAIN gtest_main)
else()
  find_package(GTest REQUIRED)
  set(QV_GTEST GTest::gtest)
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
