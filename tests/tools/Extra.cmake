# The qstctl tests run the built tools.
if(TARGET tools_QstctlTests AND TARGET qstctl AND TARGET qst-sim)
  add_dependencies(tools_QstctlTests qstctl qst-sim)
endif()

# The manual's source reader is part of the build tool, not of the program's libraries.
foreach(test tools_ManualSourceTests tools_ManualQuotesTests)
  if(TARGET ${test})
    target_link_libraries(${test} PRIVATE qst_manual_source)
  endif()
endforeach()
