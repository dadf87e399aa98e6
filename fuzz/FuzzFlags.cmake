# Included by the top level before the libraries when CINDERVALE_FUZZ is on:
# the fuzz harnesses need clang's libFuzzer, and every library they reach is
# built with the coverage the fuzzer steers by. The unit tests share the
# build (the sanitizers come with it).
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "CINDERVALE_FUZZ needs clang (configure with CC=clang CXX=clang++); "
                      "the compiler is ${CMAKE_CXX_COMPILER_ID}")
endif()
set(CINDERVALE_SANITIZE ON CACHE BOOL "" FORCE)
add_compile_options(-fsanitize=fuzzer-no-link)
# Unoptimised code runs the fuzzers several times slower for no better reports.
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_compile_options(-O1)
endif()
