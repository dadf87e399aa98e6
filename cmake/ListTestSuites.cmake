# Run after a test program is built: lists its GoogleTest suites and writes
# the CTest script that registers one test per suite.
#   cmake -DPROGRAM=<test program> -DOUTPUT=<script> -DWORKING_DIRECTORY=<dir>
#         -DTIMEOUT=<seconds> -DLABELS=<label,label> -P ListTestSuites.cmake
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests OUTPUT_VARIABLE listing ERROR_VARIABLE errors
                RESULT_VARIABLE code TIMEOUT 60)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${code}):\n${errors}")
endif()
get_filename_component(program_name "${PROGRAM}" NAME)
string(REPLACE "," ";" labels "${LABELS}")
# A suite's line starts in the first column and ends its name with a full
# stop (a typed suite's comment may follow); the cases below it are indented.
string(REGEX MATCHALL "(^|\n)[A-Za-z0-9_/]+\\." suite_lines "${listing}")
set(script "# Written by ListTestSuites.cmake from ${program_name} --gtest_list_tests\n")
foreach(line IN LISTS suite_lines)
  string(STRIP "${line}" suite)
  string(REGEX REPLACE "\\.$" "" suite "${suite}")
  set(name "${program_name}:${suite}")
  string(APPEND script "add_test([=[${name}]=] [=[${PROGRAM}]=] [=[--gtest_filter=${suite}.*]=])\n"
         "set_tests_properties([=[${name}]=] PROPERTIES WORKING_DIRECTORY [=[${WORKING_DIRECTORY}]=]"
         " TIMEOUT ${TIMEOUT} LABELS [==[${labels}]==])\n")
endforeach()
file(WRITE "${OUTPUT}" "${script}")
