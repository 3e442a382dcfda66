# Runs the tests that need file permissions to bind as an ordinary user: the superuser ignores
# them, so under root those tests skip in the main run and run here as "nobody" (from a copy of
# the test program in a folder that user can reach).
#   cmake -DTEST=<test program> -DFILTER=<gtest filter> -P AsOrdinaryUser.cmake
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
set(run ${TEST})
set(copy "")
if(uid STREQUAL "0")
  find_program(SETPRIV setpriv REQUIRED)
  execute_process(COMMAND mktemp -d /tmp/korvath-as-user-XXXXXX OUTPUT_VARIABLE copy OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(COPY ${TEST} DESTINATION ${copy})
  get_filename_component(name ${TEST} NAME)
  file(CHMOD ${copy} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                           WORLD_EXECUTE)
  file(CHMOD ${copy}/${name} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                         WORLD_EXECUTE)
  set(run ${SETPRIV} --reuid=65534 --regid=65534 --clear-groups env TMPDIR=/tmp HOME=/tmp ${copy}/${name})
endif()
execute_process(COMMAND ${run} --gtest_filter=${FILTER} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(copy)
  file(REMOVE_RECURSE ${copy})
endif()
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the tests failed as an ordinary user (exit ${rc})")
endif()
# Every test must have run: a skip here means permissions were not in force.
string(REGEX MATCH "\\[  PASSED  \\] [0-9]+ test" passed "${out}")
string(FIND "${out}" "[  SKIPPED ]" skipped)
if(NOT passed OR passed STREQUAL "[  PASSED  ] 0 test" OR NOT skipped EQUAL -1)
  message(FATAL_ERROR "the permission tests did not all run as an ordinary user")
endif()
