# Runs the game once with "-makegun <name>" for each player weapon, so that
# base/weapon/<name>.cage exists for the console's "guns <name>" and instant
# action; fails naming the weapons whose package did not appear (and leaves
# none of theirs behind). The build runs it once per weapon, several at once:
# the error log it shows may then hold lines of another weapon's run.
#   cmake -DGAME=<exe> -DNAMES=<name,name...> [-DSTAMP=<file>] -P MakeWeaponPackages.cmake
get_filename_component(_dir ${GAME} DIRECTORY)
string(REPLACE "," ";" NAMES "${NAMES}")
set(_missing "")
foreach(_name ${NAMES})
  set(_package ${_dir}/base/weapon/${_name}.cage)
  file(REMOVE ${_package})
  # Drawn off screen in software, without sound; Mesa's compiled code leaks
  # a few bytes no suppression can name, so leak checking is left to the
  # tests.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null
                          LIBGL_ALWAYS_SOFTWARE=1 ASAN_OPTIONS=detect_leaks=0 ${GAME} -makegun ${_name}
                  WORKING_DIRECTORY ${_dir}
                  RESULT_VARIABLE _code OUTPUT_VARIABLE _output ERROR_VARIABLE _output TIMEOUT 120)
  if(NOT _code EQUAL 0 OR NOT EXISTS ${_package})
    set(_errors "")
    if(EXISTS ${_dir}/game_error.log)
      file(READ ${_dir}/game_error.log _errors)
    endif()
    message(WARNING "-makegun ${_name} ended with ${_code}:\n${_output}\nerror log:\n${_errors}")
    list(APPEND _missing ${_name})
    file(REMOVE ${_package})
  endif()
endforeach()
if(_missing)
  message(FATAL_ERROR "no weapon package for: ${_missing}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
