# Stamps the commit of the checkout into one small translation unit. The
# target runs on every build but rewrites the file only when the commit
# changed, so a new commit recompiles that file and relinks, nothing more.
set(TALLYVANE_COMMIT_HASH_CPP ${CMAKE_BINARY_DIR}/generated/commit_hash.cpp)
add_custom_target(tallyvane_commit_hash_stamp
  COMMAND ${CMAKE_COMMAND}
    -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
    -DOUTPUT=${TALLYVANE_COMMIT_HASH_CPP}
    -P ${CMAKE_SOURCE_DIR}/cmake/WriteCommitHash.cmake
  BYPRODUCTS ${TALLYVANE_COMMIT_HASH_CPP}
  COMMENT "Stamping the commit hash"
  VERBATIM)
