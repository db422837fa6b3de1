# Included by CTest after the tests of test_report_project are discovered: band and execution tests
# get a time limit of their own, so a page pass that never ends fails instead of hanging.
foreach(name IN LISTS test_report_project_TESTS)
  if(name MATCHES "^report\\.project\\.(BandEngine|ReportExecution)\\.")
    set_tests_properties("${name}" PROPERTIES TIMEOUT 120)
  endif()
endforeach()
