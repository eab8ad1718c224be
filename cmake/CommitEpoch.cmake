# qv_commit_epoch(OUT): the time of the commit at SOURCE_DIR, in seconds
# since 1970, so that a release made twice carries the same dates; outside
# git (GIT unset, or no commit) the ZIP format's first day, 1980-01-01.
function(qv_commit_epoch out)
  set(epoch 315532800)
  if(GIT)
    execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} log -1 --format=%ct
                    RESULT_VARIABLE rc OUTPUT_VARIABLE found ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(rc EQUAL 0 AND found MATCHES "^[0-9]+$")
      set(epoch ${found})
    endif()
  endif()
  set(${out} ${epoch} PARENT_SCOPE)
endfunction()
