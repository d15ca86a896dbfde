# kvt_library(NAME DIR [OBJECT])
# A static (or object) library made of every .cpp directly in DIR. Modules
# add sources by adding files; no list has to be edited.
function(kvt_library name dir)
  cmake_parse_arguments(ARG "OBJECT" "" "LINK" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    # An empty module still yields a target so that others can link it.
    set(stub ${CMAKE_BINARY_DIR}/stubs/${name}_empty.cpp)
    file(WRITE ${stub} "// no sources yet\n")
    set(srcs ${stub})
  endif()
  if(ARG_OBJECT)
    add_library(${name} OBJECT ${srcs})
  else()
    add_library(${name} STATIC ${srcs})
  endif()
  if(ARG_LINK)
    target_link_libraries(${name} PUBLIC ${ARG_LINK})
  endif()
endfunction()

include(GoogleTest)

# kvt_gtest(NAME DIR LINK libs...)
# One test executable of every .cpp directly in DIR. Each GoogleTest case is
# registered with CTest on its own, named <NAME>.<Suite>.<Case>, so that
# `ctest -R` picks single cases and slow cases run side by side. The cases
# are listed when the tests run (PRE_TEST), not at build time, so that a
# build never runs the (possibly sanitizer-instrumented) test programs.
function(kvt_gtest name dir)
  cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} kvt_test_support GTest::gtest GTest::gtest_main)
  # g++ 12 at -O2 and above reports -Wrestrict inside <bits/char_traits.h>
  # for the string concatenation that the tests' expected texts are built
  # from (a false positive of that compiler, GCC bug 105329); the tests only.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${name} PRIVATE -Wno-restrict)
  endif()
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT 600)
endfunction()
