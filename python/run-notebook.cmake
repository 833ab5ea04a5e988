# Executes a notebook with nbconvert into OUTPUT (never beside the notebook); any cell's error
# fails the run.
file(MAKE_DIRECTORY "${OUTPUT}")
execute_process(
  COMMAND "${PYTHON}" -m nbconvert --to notebook --execute --ExecutePreprocessor.timeout=600
          --output-dir "${OUTPUT}" "${NOTEBOOK}"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "The notebook ${NOTEBOOK} did not run through (nbconvert: ${rc}).")
endif()
