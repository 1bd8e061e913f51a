# Steps the package tests' scripts share, included with -P scripts.

# Run a command, fail the test with its output unless it exits with 0.
function(run_checked what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
    endif()
    set(LAST_OUTPUT "${out}" PARENT_SCOPE)
endfunction()

# make_work_dir(VAR NAME): a fresh, empty folder of its own under TMPDIR.
function(make_work_dir var name)
    if(DEFINED ENV{TMPDIR})
        set(tmp_root "$ENV{TMPDIR}")
    else()
        set(tmp_root /tmp)
    endif()
    string(RANDOM LENGTH 12 suffix)
    set(dir "${tmp_root}/${name}-${suffix}")
    file(REMOVE_RECURSE "${dir}")
    file(MAKE_DIRECTORY "${dir}")
    set(${var} "${dir}" PARENT_SCOPE)
endfunction()

# expect_tools_output(WHO DIR EXPECTED NAME...): DIR/NAME.csv for each NAME
# holds the bytes of EXPECTED, the tool's output.
function(expect_tools_output who dir expected)
    foreach(converted IN LISTS ARGN)
        execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${dir}/${converted}.csv"
            "${expected}" RESULT_VARIABLE rc)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "${who}'s ${converted} output differs from the tool's")
        endif()
    endforeach()
endfunction()
