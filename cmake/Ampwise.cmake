# Build helpers shared by every folder of the tree.

# ampwise_library(<target> [DEPS <targets...>] [EXCLUDE <files...>])
# One static library of all *.cpp files in the calling folder (the folder's units), except a
# program's Main.cpp and the files named by EXCLUDE (file names in the folder, e.g. the units of a
# second library of the folder).
function(ampwise_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  list(FILTER sources EXCLUDE REGEX "/Main\\.cpp$")
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${excluded}")
  endforeach()
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# ampwise_unoptimised(<target>)
# The target's own sources are compiled without optimisation; the libraries it links keep the
# build's. For test and corpus-replay programs: their code runs a few times per case, while at -O2
# with the sanitizers the test macros took three times as long to compile.
function(ampwise_unoptimised target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-O0>)
endfunction()

# ampwise_unity(<target>)
# The target's sources are compiled AMPWISE_UNITY_BATCH at a time as one unit (CMake's unity
# build): a test file spends most of its compile time parsing the same GoogleTest, Qt and library
# headers and emitting the same inline functions, once per file without this. A file that cannot
# share a unit with the others of its folder (helpers of the same name at file scope) is left out
# with set_source_files_properties(<file> PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON).
# -DAMPWISE_UNITY_BATCH=0 compiles every file alone.
set(AMPWISE_UNITY_BATCH 8 CACHE STRING "Test files compiled together as one unit (0: each alone)")
function(ampwise_unity target)
  if(AMPWISE_UNITY_BATCH GREATER 0)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
      UNITY_BUILD_BATCH_SIZE ${AMPWISE_UNITY_BATCH})
  endif()
endfunction()

# ampwise_test_folder(<area> DEPS <targets...> [SHARDS <n>] [ALONE <files...>])
# One GoogleTest binary of all *.cpp files in the calling folder, labelled "<area>". The test
# binary's main() is tests/TestMain.cpp unless the folder has its own (a file named Main.cpp).
# The files are compiled together (ampwise_unity) except those named by ALONE: files whose
# file-scope helpers share a name with another file's.
# CTest runs the binary in SHARDS parts ("<area>.part<i>", GoogleTest's own sharding, default 4),
# each part a process of its own with its share of the cases: starting a sanitized process per
# case cost more than the cases themselves. One case runs alone with
#   build/tests/<folder>/test_<area> --gtest_filter=Suite.Case
function(ampwise_test_folder area)
  cmake_parse_arguments(ARG "" "SHARDS" "DEPS;ALONE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 4)
  endif()
  string(REPLACE "." "_" target "test_${area}")
  list(FILTER sources EXCLUDE REGEX "/Main\\.cpp$")
  if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/Main.cpp")
    list(APPEND sources "${CMAKE_CURRENT_SOURCE_DIR}/Main.cpp")
  else()
    list(APPEND sources "${PROJECT_SOURCE_DIR}/tests/TestMain.cpp")
  endif()
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  target_compile_definitions(${target} PRIVATE
    AMPWISE_SOURCE_DIR="${PROJECT_SOURCE_DIR}" AMPWISE_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  ampwise_unoptimised(${target})
  ampwise_unity(${target})
  if(ARG_ALONE)
    set_source_files_properties(${ARG_ALONE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(shard RANGE ${last})
    math(EXPR number "${shard} + 1")
    add_test(NAME ${area}.part${number} COMMAND ${target} --gtest_brief=1
      WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
    set_tests_properties(${area}.part${number} PROPERTIES
      LABELS "${area}" TIMEOUT 900
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard}")
  endforeach()
endfunction()

# ampwise_fuzz_target(<name> SOURCE <file> DEPS <targets...>)
# A libFuzzer target (LLVMFuzzerTestOneInput). In a normal build it links a replay driver and
# CTest runs it over fuzz/corpus/<name>; with AMPWISE_LIBFUZZER it links libFuzzer itself.
function(ampwise_fuzz_target name)
  cmake_parse_arguments(ARG "" "SOURCE" "DEPS" ${ARGN})
  set(target fuzz_${name})
  if(AMPWISE_LIBFUZZER)
    add_executable(${target} ${ARG_SOURCE})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  else()
    # The replay driver is the same for every target: compiled once.
    if(NOT TARGET ampwise_fuzz_replay)
      add_library(ampwise_fuzz_replay OBJECT "${PROJECT_SOURCE_DIR}/fuzz/ReplayMain.cpp")
      ampwise_unoptimised(ampwise_fuzz_replay)
    endif()
    add_executable(${target} ${ARG_SOURCE} $<TARGET_OBJECTS:ampwise_fuzz_replay>)
    ampwise_unoptimised(${target})
    add_test(NAME fuzz.${name}
      COMMAND ${target} "${PROJECT_SOURCE_DIR}/fuzz/corpus/${name}")
    set_tests_properties(fuzz.${name} PROPERTIES LABELS "fuzz" TIMEOUT 300)
  endif()
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${target} PRIVATE ${ARG_DEPS})
endfunction()
