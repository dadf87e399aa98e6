# Builds a complete base/ into an empty folder the way the build does (the
# content folder's text files, the glyph sheets, the content builder), puts
# the game beside it and starts it on each demo level with "-autoclose". Each
# run must end with 0, leave an empty error log and a total loading time, and
# every file the game named while starting and loading must exist.
#   cmake -DGAME=<exe> -DBUILDER=<content_builder> -DSOURCE=<data/base> -DWORK=<folder>
#         [-DFONT_SHEETS=<font_sheets> -DFONTS=<sans,mono,japanese>] -DLEVELS=<a.hab,b.hab>
#         [-DENVIRONMENTS=<a.env,b.env>] [-DOBJECT_MESHES=<a.mesh,b.mesh>] -P ContentCheck.cmake
# ENVIRONMENTS names the environment each level (in the order of LEVELS) must
# load as its own (not the fallback); every level must load the meshes of
# OBJECT_MESHES for its world objects. With DUMP (the level dump tool) every
# level must list the object kinds of DUMP_KINDS and write back byte for byte.
string(REPLACE "," ";" LEVELS "${LEVELS}")
string(REPLACE "," ";" ENVIRONMENTS "${ENVIRONMENTS}")
string(REPLACE "," ";" OBJECT_MESHES "${OBJECT_MESHES}")
string(REPLACE "," ";" FONTS "${FONTS}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${SOURCE}/ DESTINATION ${WORK}/base)
if(FONT_SHEETS)
  execute_process(COMMAND ${FONT_SHEETS} ${WORK}/base/interface ${FONTS} RESULT_VARIABLE _code
                  OUTPUT_QUIET)
  if(NOT _code EQUAL 0)
    message(FATAL_ERROR "font_sheets ended with ${_code}")
  endif()
endif()
execute_process(COMMAND ${BUILDER} ${WORK} RESULT_VARIABLE _code ERROR_VARIABLE _builder_errors)
if(NOT _code EQUAL 0)
  message(FATAL_ERROR "the content builder ended with ${_code}:\n${_builder_errors}")
endif()

# The game finds base/ beside its own file: a link to it in the folder.
get_filename_component(_game_name ${GAME} NAME)
set(_game ${WORK}/${_game_name})
file(CREATE_LINK ${GAME} ${_game} COPY_ON_ERROR)

# Files the start-up names whatever the level.
set(_startup_files
  base/interface/user.cfg base/interface/controls.cfg base/interface/guiControls.cfg
  base/interface/controlsGamepad.cfg base/language/language.csv base/language/captions.csv
  base/level/default_briefing.tga base/level/default_map.tga
  base/sound/interaction/kachunk.wav base/sound/pain/bodyfall.wav
  base/sky/matrix/environment.env ${ENVIRONMENTS})
if(FONT_SHEETS)
  list(APPEND _startup_files base/interface/courier_tiny.tga base/interface/cvlfont_noglow.tga
       base/interface/cvlfont.tga)
endif()
set(_missing "")
foreach(_file ${_startup_files})
  if(NOT EXISTS ${WORK}/${_file})
    string(APPEND _missing "  ${_file}\n")
  endif()
endforeach()
foreach(_folder base/save base/report)
  if(NOT IS_DIRECTORY ${WORK}/${_folder})
    string(APPEND _missing "  ${_folder}/\n")
  endif()
endforeach()
if(NOT _missing STREQUAL "")
  message(FATAL_ERROR "the built base/ lacks:\n${_missing}")
endif()

set(_level_index 0)
foreach(_level ${LEVELS})
  # Beside each level: its message table (with the level's title in it), its
  # briefing picture and its map picture.
  string(REGEX REPLACE "\\.hab$" "" _stem "${_level}")
  get_filename_component(_folder ${_level} DIRECTORY)
  foreach(_file ${_stem}.csv ${_stem}_map.tga ${_folder}/briefing.tga)
    if(NOT EXISTS ${WORK}/${_file})
      message(FATAL_ERROR "${_level} comes without ${_file}")
    endif()
  endforeach()
  file(STRINGS ${WORK}/${_stem}.csv _rows ENCODING UTF-16LE)
  list(LENGTH _rows _row_count)
  if(_row_count LESS 2)
    message(FATAL_ERROR "the message table of ${_level} holds ${_row_count} rows")
  endif()
  file(REMOVE ${WORK}/game_error.log ${WORK}/game_load.log)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 ${_game} -autoclose ${_level}
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE _code TIMEOUT 60)
  set(_errors "")
  if(EXISTS ${WORK}/game_error.log)
    file(READ ${WORK}/game_error.log _errors)
  endif()
  set(_load "")
  if(EXISTS ${WORK}/game_load.log)
    file(READ ${WORK}/game_load.log _load)
  endif()
  # Reading and emptying the level message table are announced on the error
  # channel by design; they are notices, not errors.
  string(REPLACE "CLEARING MESSAGE TRANSLATION TABLE\n" "" _errors "${_errors}")
  string(REGEX REPLACE "LOADING MESSAGE TRANSLATION: \"[^\"]*\"\n" "" _errors "${_errors}")
  if(NOT _code EQUAL 0)
    message(FATAL_ERROR "the game ended with ${_code} loading ${_level}; error log:\n${_errors}")
  endif()
  if(NOT _errors STREQUAL "")
    message(FATAL_ERROR "the error log is not empty after loading ${_level}:\n${_errors}")
  endif()
  if(NOT _load MATCHES "total loading time:\t[0-9.e+-]+ seconds\n")
    message(FATAL_ERROR "no total loading time in the load log for ${_level}:\n${_load}")
  endif()
  # Every image, mesh, material and shader the load log names is there.
  string(REGEX MATCHALL "loading image '[^']*'|Mesh: loading mesh [^\n]*\\.\\.\\.|Material: loading file [^\n]* \\.\\.\\.|loading shader file \"[^\"]*\"|Loading habitat file [^\n]*"
         _named "${_load}")
  set(_count 0)
  foreach(_line ${_named})
    string(REGEX REPLACE "^loading image '([^']*)'$" "\\1" _path "${_line}")
    string(REGEX REPLACE "^Mesh: loading mesh (.*)\\.\\.\\.$" "\\1" _path "${_path}")
    string(REGEX REPLACE "^Material: loading file (.*) \\.\\.\\.$" "\\1" _path "${_path}")
    string(REGEX REPLACE "^loading shader file \"(.*)\"$" "\\1" _path "${_path}")
    string(REGEX REPLACE "^Loading habitat file (.*)$" "\\1" _path "${_path}")
    if(NOT EXISTS ${WORK}/${_path})
      # The game opens files whose case differs (one picture may serve
      # several spellings of its name); so does this check.
      get_filename_component(_dir "${WORK}/${_path}" DIRECTORY)
      string(TOLOWER "${WORK}/${_path}" _wanted)
      file(GLOB _beside "${_dir}/*")
      set(_found FALSE)
      foreach(_file ${_beside})
        string(TOLOWER "${_file}" _file)
        if(_file STREQUAL _wanted)
          set(_found TRUE)
        endif()
      endforeach()
      if(NOT _found)
        string(APPEND _missing "  ${_path}\n")
      endif()
    endif()
    math(EXPR _count "${_count} + 1")
  endforeach()
  if(NOT _missing STREQUAL "")
    message(FATAL_ERROR "loading ${_level} named files that are not in base/:\n${_missing}")
  endif()
  if(_count LESS 5)
    message(FATAL_ERROR "loading ${_level} named only ${_count} files:\n${_load}")
  endif()
  # The level's own environment, not the fallback: a file that cannot be
  # opened leaves no error line, only the fallback's name in the load log.
  list(LENGTH ENVIRONMENTS _environment_count)
  if(_level_index LESS _environment_count)
    list(GET ENVIRONMENTS ${_level_index} _environment)
    string(FIND "${_load}" "Environment: loading \"${_environment}\"" _at)
    if(_at EQUAL -1)
      message(FATAL_ERROR "${_level} did not load its environment ${_environment}:\n${_load}")
    endif()
    if(_load MATCHES "Environment: loading \"base/sky/matrix/environment.env\"")
      message(FATAL_ERROR "${_level} fell back to the default environment:\n${_load}")
    endif()
  endif()
  foreach(_mesh ${OBJECT_MESHES})
    string(FIND "${_load}" "Mesh: loading mesh ${_mesh}..." _at)
    if(_at EQUAL -1)
      message(FATAL_ERROR "${_level} did not load the object mesh ${_mesh}:\n${_load}")
    endif()
  endforeach()
  math(EXPR _level_index "${_level_index} + 1")
  message(STATUS "${_level}: loaded, ${_count} files named, error log empty")
endforeach()

# The level dump tool lists every object kind the demo levels hold.
if(DUMP)
  string(REPLACE "," ";" DUMP_KINDS "${DUMP_KINDS}")
  set(_listed "")
  foreach(_level ${LEVELS})
    # Read and written again, each level comes back byte for byte.
    execute_process(COMMAND ${DUMP} ${_level} ${WORK}/written_back.hab WORKING_DIRECTORY ${WORK}
                    OUTPUT_VARIABLE _dump ERROR_VARIABLE _dump_errors RESULT_VARIABLE _code)
    if(NOT _dump MATCHES "objects\n")
      message(FATAL_ERROR "level_dump did not list ${_level} (exit ${_code}):\n${_dump}${_dump_errors}")
    endif()
    if(NOT _code EQUAL 0 OR NOT _dump MATCHES "round trip: identical\n")
      message(FATAL_ERROR "${_level} does not write back as it was read (exit ${_code}):\n${_dump}${_dump_errors}")
    endif()
    file(REMOVE ${WORK}/written_back.hab)
    string(APPEND _listed "${_dump}")
  endforeach()
  # An entry is a type name or, for kinds that share their type name with
  # others (buildings, video cameras), the kind's number.
  foreach(_kind ${DUMP_KINDS})
    set(_pattern " ${_kind} \"")
    if(_kind MATCHES "^[0-9]+$")
      set(_pattern "kind ${_kind} ")
    endif()
    if(NOT _listed MATCHES "${_pattern}")
      message(FATAL_ERROR "no demo level holds an object of type ${_kind}:\n${_listed}")
    endif()
  endforeach()
  message(STATUS "level_dump lists: ${DUMP_KINDS}")
endif()
