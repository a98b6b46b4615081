include(${CMAKE_CURRENT_LIST_DIR}/SuiteTests.cmake)

# Helpers that give every subsystem folder the same shape:
#   <folder>/*.cpp            -> library <name>          (rules, Qt Core only)
#   <folder>/ui/*.cpp         -> library <name>_ui       (windows), when present
#   <folder>/tests/*.cpp      -> test executable <name>_tests
#   <folder>/bench/*.cpp      -> benchmark executable <name>_bench

# propfee_library(NAME <name> DIR <dir> [RECURSE] DEPS <targets...>)
function(propfee_library)
  cmake_parse_arguments(P "RECURSE" "NAME;DIR" "DEPS;EXCLUDE" ${ARGN})
  if(P_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${P_DIR}/*.cpp ${P_DIR}/*.h ${P_DIR}/*.qrc)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${P_DIR}/*.cpp ${P_DIR}/*.h ${P_DIR}/*.qrc)
  endif()
  # The patterns see the path below the folder ("/bench/x.cpp"), so that a
  # checkout lying under a folder of such a name keeps its sources.
  foreach(ex ${P_EXCLUDE})
    set(kept)
    foreach(src ${srcs})
      file(RELATIVE_PATH rel ${P_DIR} ${src})
      if(NOT "/${rel}" MATCHES "${ex}")
        list(APPEND kept ${src})
      endif()
    endforeach()
    set(srcs ${kept})
  endforeach()
  # A folder whose code has not been written yet still gives a target, so
  # that the layers above can name it.
  list(FILTER srcs INCLUDE REGEX "\\.cpp$|\\.h$|\\.qrc$")
  set(has_cpp ${srcs})
  list(FILTER has_cpp INCLUDE REGEX "\\.cpp$")
  if(has_cpp)
    add_library(${P_NAME} STATIC ${srcs})
    target_include_directories(${P_NAME} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${P_NAME} PUBLIC ${P_DEPS})
  else()
    add_library(${P_NAME} INTERFACE)
    target_include_directories(${P_NAME} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${P_NAME} INTERFACE ${P_DEPS})
  endif()
  # building any library (and so any program or test) runs the layering check
  add_dependencies(${P_NAME} check_layers)
  set_property(GLOBAL APPEND PROPERTY PROPFEE_LIBRARIES ${P_NAME})
endfunction()

# propfee_tests(NAME <name> DIR <dir> DEPS <targets...>)
function(propfee_tests)
  if(NOT PROPFEE_TESTS)
    return()
  endif()
  cmake_parse_arguments(P "" "NAME;DIR" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${P_DIR}/*.cpp ${P_DIR}/*.h ${P_DIR}/*.qrc)
  if(NOT srcs)
    return()
  endif()
  add_executable(${P_NAME} ${srcs})
  target_include_directories(${P_NAME} PRIVATE ${CMAKE_SOURCE_DIR} ${P_DIR})
  target_link_libraries(${P_NAME} PRIVATE ${P_DEPS} propfee_gtest_main propfee_testsupport GTest::gtest Qt6::Test)
  target_compile_definitions(${P_NAME} PRIVATE
    PROPFEE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    PROPFEE_BINARY_DIR="${CMAKE_BINARY_DIR}")
  propfee_suite_tests(${P_NAME}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=${PROPFEE_TEST_ASAN_OPTIONS}")
endfunction()

# propfee_bench(NAME <name> DIR <dir> DEPS <targets...>)
function(propfee_bench)
  if(NOT PROPFEE_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(P "" "NAME;DIR" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${P_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${P_NAME} ${srcs})
  # file by file, as the Release trees that measure them build them
  set_target_properties(${P_NAME} PROPERTIES UNITY_BUILD OFF)
  target_include_directories(${P_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${P_NAME} PRIVATE ${P_DEPS} propfee_testsupport benchmark::benchmark)
  target_compile_definitions(${P_NAME} PRIVATE PROPFEE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endfunction()

# propfee_subsystem(NAME <name> DEPS <rule deps...> [UI_DEPS <window deps...>])
# The usual folder of one subsystem: the rules library <name> from the
# folder's own *.cpp (Qt Core only), the windows library <name>_ui from ui/
# when there is one, the test binary <name>_tests and the benchmarks.
function(propfee_subsystem)
  cmake_parse_arguments(P "" "NAME" "DEPS;UI_DEPS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  propfee_library(NAME ${P_NAME} DIR ${dir} EXCLUDE "/tests/" "/bench/" "/ui/" DEPS ${P_DEPS})
  if(EXISTS ${dir}/ui)
    propfee_library(NAME ${P_NAME}_ui DIR ${dir}/ui RECURSE DEPS ${P_NAME} shell ${P_UI_DEPS})
  endif()
  propfee_tests(NAME ${P_NAME}_tests DIR ${dir}/tests DEPS ${P_NAME} $<TARGET_NAME_IF_EXISTS:${P_NAME}_ui>)
  propfee_bench(NAME ${P_NAME}_bench DIR ${dir}/bench DEPS ${P_NAME} $<TARGET_NAME_IF_EXISTS:${P_NAME}_ui>)
endfunction()
