# Unity build of the suite's sanitizer trees (ASan/UBSan, TSan): up to
# PROPFEE_UNITY_BATCH sources of one target are compiled as one translation
# unit, so that the Qt, GoogleTest and project headers are read, and their
# inline code compiled, once per batch rather than once per file (the
# suite's tree builds in about a third of the processor time it takes file
# by file; batches of sixteen take a seventh less than batches of eight).
# The other builds, the program's, the benchmarks' and the fuzzers',
# compile file by file, so that no batch changes what the optimiser sees.
#
# The files of a batch share one scope, and which files share a batch moves
# as files come and go. So, within one target (a library, a test program):
#   - no two files define the same name in an anonymous namespace or as a
#     static (a helper, a constant, a fixture class): give a file's own
#     helpers names of what they do there, or share one helper from a header;
#   - a file with a "using namespace" at file scope (other than of literals)
#     shares batches only with files of the same directives, found by
#     propfee_unity_exclusions() below, as the directive reaches the files
#     after it;
#   - a file that must keep a clashing name is left out of the batches by its
#     folder's CMakeLists.txt, with the reason:
#       propfee_unity_alone(tests/x_test.cpp)
# -DPROPFEE_UNITY=OFF builds a sanitizer tree file by file.

if((PROPFEE_SANITIZE OR PROPFEE_TSAN) AND NOT PROPFEE_FUZZ)
  set(unity_default ON)
else()
  set(unity_default OFF)
endif()
option(PROPFEE_UNITY "Compile the sources of each target in batches (unity build)" ${unity_default})
set(PROPFEE_UNITY_BATCH 16 CACHE STRING "Sources per unity batch")
if(PROPFEE_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${PROPFEE_UNITY_BATCH})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A class of a .cpp file deriving from one of the file's anonymous
    # namespace (a test fixture) is fine in the file's own unit; in a batch,
    # GCC takes the included .cpp for a header and warns.
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  endif()
endif()

# propfee_unity_alone(<sources...>): sources of the calling folder that are
# compiled on their own, outside the batches.
function(propfee_unity_alone)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# _propfee_unity_groups(<target> <name> <files...>): the files, in batches of
# PROPFEE_UNITY_BATCH, as unity groups <name>_0, <name>_1, ... of the target.
function(_propfee_unity_groups target name)
  set(i 0)
  foreach(file IN LISTS ARGN)
    math(EXPR group "${i} / ${PROPFEE_UNITY_BATCH}")
    set_source_files_properties("${file}" TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${name}_${group}")
    math(EXPR i "${i} + 1")
  endforeach()
endfunction()

# propfee_unity_exclusions(<dir>): in every target of <dir> and the folders
# below it built in batches, the sources with a "using namespace" at file
# scope share batches only with files of the same directives (the
# designer's files and tests, all written against `report`): the target is
# batched by groups, one series of batches per set of directives and one for
# the files without any.
function(propfee_unity_exclusions dir)
  if(NOT PROPFEE_UNITY)
    return()
  endif()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(unity ${target} UNITY_BUILD)
    if(NOT unity)
      continue()
    endif()
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    set(plain "")
    set(keys "")
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.cpp$")
        continue()
      endif()
      get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${source_dir}")
      if(NOT EXISTS "${path}")
        continue()
      endif()
      get_source_file_property(alone "${path}" TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
      if(alone)
        continue()
      endif()
      file(STRINGS "${path}" directives REGEX "^using namespace ")
      list(FILTER directives EXCLUDE REGEX "literals *;")
      if(directives)
        string(MAKE_C_IDENTIFIER "${directives}" key)
        list(APPEND keys ${key})
        list(APPEND with_${key} "${path}")
      else()
        list(APPEND plain "${path}")
      endif()
    endforeach()
    if(NOT keys)
      continue()
    endif()
    list(REMOVE_DUPLICATES keys)
    set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
    _propfee_unity_groups(${target} plain ${plain})
    foreach(key IN LISTS keys)
      _propfee_unity_groups(${target} ${key} ${with_${key}})
      unset(with_${key})
    endforeach()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    propfee_unity_exclusions(${subdir})
  endforeach()
endfunction()
