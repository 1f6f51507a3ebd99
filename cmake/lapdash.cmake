# Shared build rules: one static library per source folder, strict warnings for our own code.
# Warnings are errors only where we ask for it (scripts/test.sh and CI): a user's build with another
# compiler version or optimisation level must not stop on a new or false warning.

set(LAPDASH_WARNINGS -Wall -Wextra)
if(LAPDASH_WERROR)
  list(APPEND LAPDASH_WARNINGS -Werror)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # g++ 12 at -O3 reports a false -Wrestrict inside std::string's operator+ ("text" + string&&,
  # GCC bug 105651) wherever such a sum is inlined; the warning finds nothing else in our code.
  list(APPEND LAPDASH_WARNINGS -Wno-restrict)
endif()
if(LAPDASH_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # g++ 12 reports false maybe-uninitialized warnings inside the standard library (std::regex,
  # std::function) once the sanitizers instrument optimised code.
  list(APPEND LAPDASH_WARNINGS -Wno-maybe-uninitialized)
endif()

# lapdash_library(NAME DEPS dep... [SOURCES file...] [EXCLUDE file...]) builds the named .cpp
# files of the calling folder (all of them when none is named, less the excluded ones) into
# lapdash_NAME.
function(lapdash_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES;EXCLUDE" ${ARGN})
  if(ARG_SOURCES)
    list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE sources)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  add_library(lapdash_${name} STATIC ${sources})
  target_include_directories(lapdash_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(lapdash_${name} PRIVATE ${LAPDASH_WARNINGS})
  target_link_libraries(lapdash_${name} PUBLIC ${ARG_DEPS})
endfunction()

# lapdash_test(NAME SOURCES... DEPS ...) adds a GoogleTest executable registered with CTest.
function(lapdash_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${LAPDASH_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE LAPDASH_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             LAPDASH_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()

# lapdash_forbid_links(TARGET PATTERN regex) fails the configure when TARGET links, directly or
# through any of its dependencies, a library whose name matches the regex.
function(lapdash_forbid_links target)
  cmake_parse_arguments(ARG "" "PATTERN" "" ${ARGN})
  set(queue ${target})
  set(seen "")
  set(via_${target} "${target}")
  while(queue)
    list(POP_FRONT queue current)
    if(current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    if(NOT current STREQUAL target AND current MATCHES "${ARG_PATTERN}")
      message(FATAL_ERROR "${target} must not link ${current}; it comes in through: "
                          "${via_${current}}")
    endif()
    if(NOT TARGET ${current})
      continue()
    endif()
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(deps ${current} ${property})
      if(NOT deps)
        continue()
      endif()
      foreach(dep ${deps})
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" dep "${dep}")
        if(dep MATCHES "^\\$<" OR dep IN_LIST seen)
          continue()
        endif()
        if(NOT DEFINED via_${dep})
          set(via_${dep} "${via_${current}} -> ${dep}")
        endif()
        list(APPEND queue ${dep})
      endforeach()
    endforeach()
  endwhile()
endfunction()
