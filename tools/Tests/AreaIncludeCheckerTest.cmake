# Runs the area include checker on four small trees: one that keeps the
# table, one with a forbidden include and a folder the table does not name,
# one whose table has a circle, and one where a lower area declares an
# interface that a higher one implements and registers. Each must end as
# expected, with its message naming the file, the line and the rule.
#   cmake -DPYTHON=... -DCHECKER=... -DDATA_DIR=... -P AreaIncludeCheckerTest.cmake

function(run_checker tree result_var output_var)
  execute_process(
    COMMAND ${PYTHON} ${CHECKER} --root ${DATA_DIR}/${tree} --table ${DATA_DIR}/${tree}/Areas.cmake
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  set(${result_var} ${result} PARENT_SCOPE)
  set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

function(expect_text output text)
  string(FIND "${output}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "expected the checker to say:\n  ${text}\nit said:\n${output}")
  endif()
endfunction()

run_checker(Clean result output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the clean tree failed the check:\n${output}")
endif()

run_checker(Forbidden result output)
if(result EQUAL 0)
  message(FATAL_ERROR "a forbidden include passed the check")
endif()
expect_text("${output}"
  "Runtime/Low/Low.h:3: #include \"Runtime/High/High.h\": Runtime/Low may not include Runtime/High (Areas.cmake)")
expect_text("${output}" "Runtime/Stray/Stray.h: its area Runtime/Stray is not in the area table (Areas.cmake)")

run_checker(Circle result output)
if(result EQUAL 0)
  message(FATAL_ERROR "a table with a circle passed the check")
endif()
expect_text("${output}" "the area table has a circle: Runtime/Low -> Runtime/High -> Runtime/Low")

# The higher area may include the lower one's interface to implement and
# register it; only the lower file that reaches the implementation directly
# is reported.
run_checker(Interface result output)
if(result EQUAL 0)
  message(FATAL_ERROR "a lower area reaching a higher one's implementation passed the check")
endif()
expect_text("${output}"
  "Runtime/Low/LowShortcut.cpp:2: #include \"Runtime/High/HighEvents.h\": Runtime/Low may not include Runtime/High (Areas.cmake)")
expect_text("${output}" "area check failed: 1 include(s)")
