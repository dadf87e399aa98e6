# Runs the game once with "-autoclose" and a level path, then checks its exit
# code and its logs beside it.
#   cmake -DGAME=<exe> -DLEVEL=<path> -DEXPECT=loads|fails -P RunGameCheck.cmake
get_filename_component(_dir ${GAME} DIRECTORY)
file(REMOVE ${_dir}/game_error.log ${_dir}/game_load.log)
# Mesa's software rasteriser leaks a few bytes from the code it compiles for
# the first draws; those frames carry no names a suppression could match, so
# this run leaves leak checking to the unit tests.
execute_process(COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 ${GAME} -autoclose ${LEVEL}
                WORKING_DIRECTORY ${_dir}
                RESULT_VARIABLE _code TIMEOUT 60)
set(_errors "")
if(EXISTS ${_dir}/game_error.log)
  file(READ ${_dir}/game_error.log _errors)
endif()
set(_load "")
if(EXISTS ${_dir}/game_load.log)
  file(READ ${_dir}/game_load.log _load)
endif()
# Reading and emptying the level message table are announced on the error
# channel by design; they are notices, not errors.
string(REPLACE "CLEARING MESSAGE TRANSLATION TABLE\n" "" _errors "${_errors}")
string(REGEX REPLACE "LOADING MESSAGE TRANSLATION: \"[^\"]*\"\n" "" _errors "${_errors}")
if(EXPECT STREQUAL "loads")
  if(NOT _code EQUAL 0)
    message(FATAL_ERROR "the game ended with ${_code} loading ${LEVEL}; error log:\n${_errors}")
  endif()
  if(NOT _errors STREQUAL "")
    message(FATAL_ERROR "the error log is not empty after loading ${LEVEL}:\n${_errors}")
  endif()
  if(NOT _load MATCHES "total loading time:\t[0-9.e+-]+ seconds\n")
    message(FATAL_ERROR "no total loading time in the load log:\n${_load}")
  endif()
else()
  if(_code EQUAL 0)
    message(FATAL_ERROR "the game ended with 0 although ${LEVEL} does not load")
  endif()
  if(NOT _errors MATCHES "world failed to load level\n")
    message(FATAL_ERROR "no load failure line in the error log:\n${_errors}")
  endif()
endif()
